#!/usr/bin/env bash
# The idle cost of the three programs against their floors, all in one run (it builds nothing):
#   bench/idle.sh [--minutes N] [--build DIR] [--compare DIR]
#   [--starts N]
# Under Xvfb with a tray (trayer): brin-server --demo on a free port, brin-cli --keep and brin2
# (AutoConnect, hidden to the tray at its first connection) connected to it, and the floors
# floor-wait (brin-cli's libraries, waiting in the same call; with --poll it also wakes as a
# connected client must, a send and a look a second later every 32 s) and floor-dialog (a
# minimal Qt dialog with a 1-second QTimer and a tray icon). brin-cli's CPU is held against
# floor-wait --poll, its memory against floor-wait. --compare DIR runs the server, brin-cli and
# brin2 of another build beside them, against a server of their own.
# After a settling minute it reads, for N minutes (default 10): CPU per hour (the time on the
# CPU of all threads, from /proc/PID/task/*/schedstat; /proc/PID/stat counts in 10 ms ticks,
# too coarse here), wake-ups per minute (the voluntary context switches of all threads: each
# is a sleep that something ended), preemptions per minute (the involuntary ones: another
# process took the CPU, which a loaded machine adds) from /proc/PID/task/*/status, and the
# resident size at the end (VmRSS). Before that, start to window of floor-dialog and brin2
# (and the compared brin2), started in turn --starts times (default 5): the median wall time
# until the window is on the screen and the median CPU time used by then. The machine is
# shared and noisy: read the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=10
starts=5
build=build/default
compare=
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --starts) starts=$2; shift 2 ;;
    *) echo "usage: bench/idle.sh [--minutes N] [--build DIR] [--compare DIR] [--starts N]" >&2; exit 64 ;;
  esac
done
build=$(cd "$build" && pwd)
[ -n "$compare" ] && compare=$(cd "$compare" && pwd)
need=("$build/server/brin-server" "$build/cli/brin-cli" "$build/ui/brin2"
      "$build/bench/floor-wait" "$build/bench/floor-dialog")
[ -n "$compare" ] && need+=("$compare/server/brin-server" "$compare/cli/brin-cli" "$compare/ui/brin2")
for f in "${need[@]}"; do
  if [ ! -x "$f" ]; then
    echo "idle.sh: $f is missing; build it first:" >&2
    echo "  cmake --build $build --target brin-server brin-cli brin2 floor-wait floor-dialog" >&2
    exit 1
  fi
done
for tool in xvfb-run trayer xdotool; do
  command -v $tool >/dev/null || { echo "idle.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# Everything below runs on a display of its own.
if [ -z "${BRIN_IDLE_INNER:-}" ]; then
  BRIN_IDLE_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --minutes "$minutes" \
    --build "$build" --starts "$starts" ${compare:+--compare "$compare"}
fi

. bench/lib.sh

trayer --edge bottom --align right --widthtype request --height 24 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xdotool search --class trayer >/dev/null 2>&1 && break
  sleep 0.1
done

# The context switches of all threads.
switches() {  # PID voluntary|nonvoluntary
  local sum=0 t
  for t in /proc/$1/task/*/status; do
    sum=$((sum + $(awk -v k="$2_ctxt_switches:" '$1 == k {s += $2} END {print s + 0}' "$t" 2>/dev/null || echo 0)))
  done
  echo $sum
}
# brin-cli connected with --keep.
start_cli() {  # BUILD NAME PORT
  mkdir -p "$work/$2"
  (cd "$work/$2" && exec "$1/cli/brin-cli" --server 127.0.0.1 --port "$3" \
    --login demo --password-stdin --keep <<< demo > out 2> err) &
  pids+=($!)
  eval "pid_$2=$!"
}

# brin2 connected, for the idle figures.
start_brin2() {  # BUILD NAME PORT
  local dir=$work/$2
  brin2_dir "$1" "$dir" "$3"
  (cd "$dir" && exec "$1/ui/brin2" > out 2> err) &
  pids+=($!)
  eval "pid_$2=$!"
}

start_server "$build" server
mkdir -p "$work/starts/floor"
brin2_dir "$build" "$work/starts/brin2" "$port"
triples=(floor_dialog "$work/starts/floor" "$build/bench/floor-dialog"
         brin2 "$work/starts/brin2" "$build/ui/brin2")
if [ -n "$compare" ]; then
  brin2_dir "$compare" "$work/starts/old_brin2" "$port"
  triples+=(old_brin2 "$work/starts/old_brin2" "$compare/ui/brin2")
fi
measure_starts "${triples[@]}"

start_cli "$build" cli "$port"
"$build/bench/floor-dialog" > /dev/null 2>&1 &
pids+=($!)
pid_floor_dialog=$!
sleep 2
start_brin2 "$build" brin2 "$port"
"$build/bench/floor-wait" > /dev/null &
pids+=($!)
pid_floor_wait=$!
"$build/bench/floor-wait" --poll > /dev/null &
pids+=($!)
pid_floor_poll=$!
names=(server cli brin2 floor_wait floor_poll floor_dialog)
if [ -n "$compare" ]; then
  sleep 2
  start_server "$compare" old_server
  start_cli "$compare" old_cli "$port"
  start_brin2 "$compare" old_brin2 "$port"
  names+=(old_server old_cli old_brin2)
fi

sleep 60  # connected, brin2 in the tray
for n in "${names[@]}"; do
  p=$(eval echo "\$pid_$n")
  kill -0 "$p" 2>/dev/null || { echo "idle.sh: $n ended early" >&2; exit 1; }
  eval "cpu0_$n=$(cpu_ns "$p") sw0_$n=$(switches "$p" voluntary) pre0_$n=$(switches "$p" nonvoluntary)"
done
t0=$(now_ns)
sleep $((minutes * 60))
t1=$(now_ns)
seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print (b - a) / 1e9}')

declare -A cpu wake pre rss
for n in "${names[@]}"; do
  p=$(eval echo "\$pid_$n")
  kill -0 "$p" 2>/dev/null || { echo "idle.sh: $n ended early" >&2; exit 1; }
  c0=$(eval echo "\$cpu0_$n")
  s0=$(eval echo "\$sw0_$n")
  q0=$(eval echo "\$pre0_$n")
  cpu[$n]=$(awk -v d="$(($(cpu_ns "$p") - c0))" -v s="$seconds" 'BEGIN {printf "%.1f", d / 1e6 * 3600 / s}')
  wake[$n]=$(awk -v d="$(($(switches "$p" voluntary) - s0))" -v s="$seconds" 'BEGIN {printf "%.2f", d * 60 / s}')
  pre[$n]=$(awk -v d="$(($(switches "$p" nonvoluntary) - q0))" -v s="$seconds" 'BEGIN {printf "%.2f", d * 60 / s}')
  rss[$n]=$(rss_kb "$p")
done
grep -q '"\?connected' "$work/cli/out" || { echo "idle.sh: brin-cli did not connect: $(cat "$work/cli/err")" >&2; exit 1; }

row() {  # LABEL NAME [CPU_FLOOR [RSS_FLOOR]]
  local n=$2 f=${3:-} m=${4:-${3:-}}
  printf '| %s | %s ms | %s | %s | %s | %.1f MB | %s |\n' "$1" "${cpu[$n]}" \
    "$([ -n "$f" ] && ratio "${cpu[$n]}" "${cpu[$f]}" || echo)" "${wake[$n]}" "${pre[$n]}" \
    "$(awk -v k="${rss[$n]}" 'BEGIN {print k / 1024}')" \
    "$([ -n "$m" ] && ratio "${rss[$n]}" "${rss[$m]}" || echo)"
}
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $minutes min"
echo
echo "| program | CPU per hour | to its floor | wake-ups per minute | preempted per minute | RSS | to its floor |"
echo "|---|---|---|---|---|---|---|"
row "brin-cli (connected, --keep)" cli floor_poll floor_wait
row "floor-wait (same libraries, same wait)" floor_wait
row "floor-wait --poll (a send and a look every 32 s)" floor_poll
row "brin2 (connected, in the tray)" brin2 floor_dialog
row "floor-dialog (1 s QTimer, tray icon)" floor_dialog
row "brin-server (2 clients)" server
if [ -n "$compare" ]; then
  row "compared brin-cli" old_cli floor_poll floor_wait
  row "compared brin2" old_brin2 floor_dialog
  row "compared brin-server (2 clients)" old_server
fi
echo
echo "| start to window (median of $starts) | wall | CPU |"
echo "|---|---|---|"
read -r fw fc <<< "$shown_floor_dialog"
read -r bw bc <<< "$shown_brin2"
echo "| floor-dialog | $fw ms | $fc ms |"
echo "| brin2 | $bw ms ($(ratio "$bw" "$fw")) | $bc ms ($(ratio "$bc" "$fc")) |"
if [ -n "$compare" ]; then
  read -r ow oc <<< "$shown_old_brin2"
  echo "| compared brin2 | $ow ms ($(ratio "$ow" "$fw")) | $oc ms ($(ratio "$oc" "$fc")) |"
fi
