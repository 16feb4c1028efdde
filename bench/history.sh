#!/usr/bin/env bash
# What a long usage history costs, side by side with an empty one in the same run (it builds
# nothing):
#   bench/history.sh [--build DIR] [--compare DIR] [--days N] [--starts N]
# A generated usage.csv of N days (default 400) with a line every 30 s, as a per-traffic account
# writes it (1.15 million lines, 46 MB), in three states: none (the empty history), raw (as an
# older build left it, never thinned) and thinned (what the daily rewrite leaves, as every later
# start finds it). For each: brin2's start to window (median of --starts, default 5, the
# histories started in turn; not connecting, so nothing is written), brin2's resident size ten
# seconds after a start that connects to a demo server (its first reply writes a line, and on
# the raw file starts the rewrite), and brin-cli --usage's wall time (median of 5) and peak
# resident size. --compare DIR runs another build's brin2 and brin-cli on the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
days=400
starts=5
build=build/default
compare=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --days) days=$2; shift 2 ;;
    --starts) starts=$2; shift 2 ;;
    *) echo "usage: bench/history.sh [--build DIR] [--compare DIR] [--days N] [--starts N]" >&2; exit 64 ;;
  esac
done
build=$(cd "$build" && pwd)
[ -n "$compare" ] && compare=$(cd "$compare" && pwd)
need=("$build/server/brin-server" "$build/cli/brin-cli" "$build/ui/brin2" "$build/bench/usage-history")
[ -n "$compare" ] && need+=("$compare/cli/brin-cli" "$compare/ui/brin2")
for f in "${need[@]}"; do
  if [ ! -x "$f" ]; then
    echo "history.sh: $f is missing; build it first:" >&2
    echo "  cmake --build $build --target brin-server brin-cli brin2 usage-history" >&2
    exit 1
  fi
done
for tool in xvfb-run xdotool /usr/bin/time; do
  command -v $tool >/dev/null || { echo "history.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

if [ -z "${BRIN_HISTORY_INNER:-}" ]; then
  BRIN_HISTORY_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --build "$build" \
    --days "$days" --starts "$starts" ${compare:+--compare "$compare"}
fi

. bench/lib.sh

start_server "$build" server
"$build/bench/usage-history" "$work/raw.csv" "$days" 30 > /dev/null
raw_bytes=$(stat -c %s "$work/raw.csv")
raw_lines=$(($(wc -l < "$work/raw.csv") - 1))

# The thinned file: a run's first reply rewrites the raw one.
mkdir -p "$work/thin"
cp "$work/raw.csv" "$work/thin/usage.csv"
(cd "$work/thin" && echo demo | /usr/bin/time -f %e -o took "$build/cli/brin-cli" --server 127.0.0.1 \
  --port "$port" --login demo --password-stdin --once > /dev/null)
thin_took=$(cat "$work/thin/took")
cp "$work/thin/usage.csv" "$work/thinned.csv"
thin_bytes=$(stat -c %s "$work/thinned.csv")
thin_lines=$(($(wc -l < "$work/thinned.csv") - 1))

# A directory per history and build: AUTO 1 connects at start, 0 only shows the window.
history_dir() {  # BUILD DIR HISTORY(none|raw|thinned) AUTO
  brin2_dir "$1" "$2" "$port"
  rm -f "$2/usage.csv"
  [ "$3" = none ] || cp "$work/$3.csv" "$2/usage.csv"
  sed -i "s/^AutoConnect = .*/AutoConnect = $4\r/" "$2/brin.ini"
}

builds=(new)
[ -n "$compare" ] && builds+=(old)
dir_of() { [ "$1" = new ] && echo "$build" || echo "$compare"; }
histories=(none raw thinned)

# Start to window, all in turn.
triples=()
for b in "${builds[@]}"; do
  for h in "${histories[@]}"; do
    history_dir "$(dir_of $b)" "$work/start_${b}_$h" $h 0
    triples+=("${b}_$h" "$work/start_${b}_$h" "$(dir_of $b)/ui/brin2")
  done
done
measure_starts "${triples[@]}"

# Resident size ten seconds after a start that connects, one at a time.
for b in "${builds[@]}"; do
  for h in "${histories[@]}"; do
    d=$work/rss_${b}_$h
    history_dir "$(dir_of $b)" "$d" $h 1
    (cd "$d" && exec "$(dir_of $b)/ui/brin2" > out 2> err) &
    p=$!
    pids+=($p)
    sleep 10
    kill -0 $p 2>/dev/null || { echo "history.sh: brin2 ($b, $h) ended early: $(cat "$d/err")" >&2; exit 1; }
    eval "rss_${b}_$h=$(rss_kb $p)"
    eval "after_${b}_$h=$(stat -c %s "$d/usage.csv" 2>/dev/null || echo 0)"
    kill -TERM $p; wait $p 2>/dev/null || true
  done
done

# brin-cli --usage: the median wall time of 5 (milliseconds, with the time of starting a
# process) and the largest peak.
for b in "${builds[@]}"; do
  for h in "${histories[@]}"; do
    d=$work/usage_${b}_$h
    mkdir -p "$d"
    [ "$h" = none ] || cp "$work/$h.csv" "$d/usage.csv"
    walls= peak=0
    for _ in 1 2 3 4 5; do
      t0=$(now_ns)
      (cd "$d" && /usr/bin/time -f %M -o took "$(dir_of $b)/cli/brin-cli" --usage > /dev/null)
      walls+="$((($(now_ns) - t0) / 1000000)) "
      read -r k < "$d/took"
      [ "$k" -gt "$peak" ] && peak=$k
    done
    eval "cli_${b}_$h=\"$(tr ' ' '\n' <<< "$walls" | grep . | median) $peak\""
  done
done

mb() { awk -v k="$1" 'BEGIN {printf "%.1f MB", k / 1024}'; }
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "usage.csv of $days days, a line every 30 s: raw $raw_lines lines, $(mb $((raw_bytes / 1024))); thinned $thin_lines lines, $(mb $((thin_bytes / 1024))) (the rewrite by brin-cli --once: $thin_took s in all)"
echo
for b in "${builds[@]}"; do
  [ "$b" = old ] && echo && echo "compared build ($compare):"
  echo
  echo "| history | brin2 start to window (median of $starts) | CPU by then | brin2 RSS, connected | usage.csv after | brin-cli --usage | its peak |"
  echo "|---|---|---|---|---|---|---|"
  read -r w0 c0 <<< "$(eval echo "\$shown_${b}_none")"
  r0=$(eval echo "\$rss_${b}_none")
  read -r u0 p0 <<< "$(eval echo "\$cli_${b}_none")"
  for h in "${histories[@]}"; do
    read -r w c <<< "$(eval echo "\$shown_${b}_$h")"
    r=$(eval echo "\$rss_${b}_$h")
    a=$(eval echo "\$after_${b}_$h")
    read -r u p <<< "$(eval echo "\$cli_${b}_$h")"
    echo "| $h | $w ms ($(ratio "$w" "$w0")) | $c ms ($(ratio "$c" "$c0")) | $(mb "$r") ($(ratio "$r" "$r0")) | $(mb $((a / 1024))) | $u ms ($(ratio "$u" "$u0")) | $(mb "$p") ($(ratio "$p" "$p0")) |"
  done
done
