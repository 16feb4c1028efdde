# What the bench/ scripts share: a work directory cleaned up at exit with the processes they
# started, CPU, memory and start-to-window readings, a demo server, a brin2 directory. Sourced
# from the repository's root, on the display the runs use; the caller sets `starts`.

me=${0##*/}

# `pids`: the processes to end at exit (TERM, then KILL), before `work` is removed.
work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  sleep 1
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
export QT_QPA_PLATFORM=xcb

# The CPU nanoseconds of all threads.
cpu_ns() {
  local sum=0 t v
  for t in /proc/$1/task/*/schedstat; do
    read -r v _ < "$t" 2>/dev/null && sum=$((sum + v))
  done
  echo $sum
}
rss_kb() { awk '/^VmRSS/ {print $2}' /proc/$1/status; }
now_ns() { date +%s%N; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f×", a / b; else print "-"}'; }

# A demo server on a free port; sets `port`.
start_server() {  # BUILD NAME
  local log=$work/$2.log
  "$1/server/brin-server" --demo --listen 127.0.0.1:0 2> "$log" &
  pids+=($!)
  eval "pid_$2=$!"
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$log")
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "$me: $2 did not start: $(cat "$log")" >&2
  exit 1
}

# Waits until a window of process PID is on the screen; prints the wall milliseconds from
# START_NS and the process's CPU milliseconds.
window_shown() {  # PID START_NS
  for _ in $(seq 1000); do
    if xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; then
      echo "$((($(now_ns) - $2) / 1000000)) $(($(cpu_ns "$1") / 1000000))"
      return 0
    fi
    sleep 0.01
  done
  echo "$me: no window of process $1" >&2
  exit 1
}

# A directory whose brin.ini connects at start (the password stored by brin-cli --save).
brin2_dir() {  # BUILD DIR PORT
  mkdir -p "$2"
  (cd "$2" && echo demo | "$1/cli/brin-cli" --server 127.0.0.1 --port "$3" --login demo \
    --password-stdin --save --once > /dev/null)
  sed -i 's/^AutoConnect = .*/AutoConnect = 1\r/' "$2/brin.ini"
}

# One start of a window program until its window is on the screen; prints wall and CPU ms.
one_start() {  # DIR PROGRAM
  local start pid shown
  start=$(now_ns)
  (cd "$1" && exec "$2" > /dev/null 2>&1) &
  pid=$!
  shown=$(window_shown $pid "$start")
  kill -TERM $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "$shown"
}

# Start to window: the programs started in turn, each alone on the screen while it starts; sets
# shown_NAME to "WALL_MS CPU_MS", the medians of `starts` rounds.
measure_starts() {  # NAME DIR PROGRAM ... (triples)
  local round i n dir program
  declare -A walls cpus
  for ((round = 0; round < starts; round++)); do
    for ((i = 1; i <= $#; i += 3)); do
      n=${!i}; dir=$(eval echo "\${$((i + 1))}"); program=$(eval echo "\${$((i + 2))}")
      read -r w c <<< "$(one_start "$dir" "$program")"
      walls[$n]+="$w "; cpus[$n]+="$c "
      sleep 0.5
    done
  done
  for ((i = 1; i <= $#; i += 3)); do
    n=${!i}
    eval "shown_$n=\"$(tr ' ' '\n' <<< "${walls[$n]}" | grep . | median) $(tr ' ' '\n' <<< "${cpus[$n]}" | grep . | median)\""
  done
}
