#!/usr/bin/env bash
# Runs robot-server and the I/O floor side by side under the same load and
# prints one table per workload.
#
#   bench/run.sh [BUILD_DIR]        (default: build/ beside bench/)
#
# Uses the binaries CMake built: BUILD_DIR/server/robot-server,
# BUILD_DIR/bench/bench-load and BUILD_DIR/bench/bench-floor. Writes a 64x64
# board and a packages file into a temp dir. For every workload, N and repeat
# it runs the server (one game of N players), then the floor padded to the
# report-line length the server sent (equal bytes), each driven by bench-load.
# Figures are medians over the repeats.
#
# Environment (all optional):
#   NS="1 10 100 1000 5000"   player counts
#   WORKLOADS="player-move startat-move startat-pickdrop"
#   DUR=5     seconds measured per run     WARM=20   turns of bot 1 before the window
#   REPEAT=1  runs per (workload, N)       SETUP=120 seconds to connect and admit
#   PACKS=300 packages on the board        KEEP=1    keep the temp dir with every log
#   CHECK=1   print "BENCH FAILED" and exit 1 when a run played no turns or lost bots
#   SERVER_CPUS=2-3 LOAD_CPUS=4   taskset -c lists for the server (and floor) and for bench-load:
#             keeps them on separate cores, so that runs do not switch between two regimes
# Only 127.0.0.1 is used; every process started here is ended by its PID.
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
server=$build/server/robot-server
load=$build/bench/bench-load
floor=$build/bench/bench-floor
for b in "$server" "$load" "$floor"; do
  [ -x "$b" ] || { echo "BENCH FAILED: $b is missing; build first" >&2; exit 1; }
done

NS=${NS:-"1 10 100 1000 5000"}
WORKLOADS=${WORKLOADS:-"player-move startat-move startat-pickdrop"}
DUR=${DUR:-5}
WARM=${WARM:-20}
REPEAT=${REPEAT:-1}
SETUP=${SETUP:-120}
PACKS=${PACKS:-300}
CHECK=${CHECK:-}
spin=() lpin=()
[ -n "${SERVER_CPUS:-}" ] && spin=(taskset -c "$SERVER_CPUS")
[ -n "${LOAD_CPUS:-}" ] && lpin=(taskset -c "$LOAD_CPUS")
W=64
H=64

tmp=$(mktemp -d /tmp/robot-bench.XXXXXX)
running=""  # the server or floor of the current run
cleanup() {
  [ -n "$running" ] && kill -KILL "$running" 2>/dev/null
  if [ -n "${KEEP:-}" ]; then echo "# logs in $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

# A plain board with a wall in the top right corner. Every package is
# destined for the wall, so none is ever delivered and a game runs until its
# players leave. Twenty packages lie near (1,1), the rest spread over the board.
map=$tmp/board.map
packs=$tmp/board.packs
awk -v w=$W -v h=$H 'BEGIN {
  row = sprintf("%" w "s", ""); gsub(/ /, ".", row)
  print substr(row, 2) "#"; for (y = 2; y <= h; y++) print row }' >"$map"
awk -v w=$W -v h=$H -v k="$PACKS" 'BEGIN {
  printf "["
  for (i = 1; i <= k; i++) {
    if (i <= 20) { x = 1 + (i - 1) % 5; y = 1 + int((i - 1) / 5) }
    else { x = 1 + (i * 37) % w; y = 1 + (i * 11 + int(i / w)) % h; if (x == w && y == h) x = 1 }
    printf "%s((%d,%d),[Mk {uid = %d, dest = (%d,%d), weight = 1}])", (i > 1 ? ",\n " : ""), x, y, i, w, h
  }
  print "]" }' >"$packs"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits up to 20 s for a process to end by itself, then ends it.
reap() {
  local pid=$1 i
  for i in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "# process $pid did not end after its players left; stopping it" >&2
    kill -TERM "$pid" 2>/dev/null
    sleep 1
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  running=""
}

results=$tmp/results
: >"$results"
failed=0

# run_one WORKLOAD SIDE N RUN [PAD]: one measured run; appends its RESULT line.
run_one() {
  local workload=$1 side=$2 n=$3 run=$4 pad=${5:-0} port pid log args=()
  port=$(free_port)
  log=$tmp/$workload-$side-$n-$run
  case $workload in
    player-move) args=(-P move) ;;
    startat-move) args=(-P move --spread ${W}x${H}) ;;
    startat-pickdrop) args=(-P pick-drop --spread ${W}x${H}) ;;
    *) echo "unknown workload $workload" >&2; exit 2 ;;
  esac
  if [ "$side" = server ]; then
    "${spin[@]}" "$server" -p "$port" -m "$map" -k "$packs" -o "$n" -q -f 100000000 >"$log.out" 2>&1 </dev/null &
  else
    "${spin[@]}" "$floor" -p "$port" -n "$n" -l "$pad" -T $((SETUP + DUR + 60)) >"$log.out" 2>&1 </dev/null &
  fi
  pid=$!
  running=$pid
  timeout -k 5 $((SETUP + DUR + 60)) "${lpin[@]}" "$load" -p "$port" -n "$n" "${args[@]}" -t "$DUR" -w "$WARM" \
    -S "$SETUP" --pid "$pid" >"$log.load" 2>&1
  reap "$pid"
  local res
  res=$(grep '^RESULT' "$log.load" | tail -1)
  [ -n "$res" ] || res="RESULT turns_per_s=0 ok=0"
  if ! grep -q 'ok=1' <<<"$res" || ! grep -q ' deaths=0 early_closes=0 ' <<<"$res"; then
    failed=1
    echo "# $workload $side N=$n run $run: trouble:" >&2
    sed 's/^/#   /' "$log.load" "$log.out" | tail -8 >&2
  fi
  echo "$workload $side $n $run ${res#RESULT }" >>"$results"
  echo "# $workload $side N=$n run $run: ${res#RESULT }" >&2
}

for workload in $WORKLOADS; do
  for n in $NS; do
    for r in $(seq "$REPEAT"); do
      run_one "$workload" server "$n" "$r"
      len=$(tail -1 "$results" | sed -n 's/.*report_bytes=\([0-9]*\).*/\1/p')
      run_one "$workload" floor "$n" "$r" "${len:-0}"
    done
  done
done

awk '
function get(s, k,   i, n, a, p) { n = split(s, a, " "); for (i = 1; i <= n; i++) { split(a[i], p, "="); if (p[1] == k) return p[2] } return 0 }
function median(key,   n, a, i, j, t) { n = split(vals[key], a, ","); if (n == 0) return 0
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
function add(key, v,   had) { had = key in vals; if (had) vals[key] = vals[key] "," v; else vals[key] = v }
{ k = $1 SUBSEP $2 SUBSEP $3; line = $0
  add(k SUBSEP "tps", get(line, "turns_per_s")); add(k SUBSEP "p50", get(line, "p50_us")); add(k SUBSEP "p99", get(line, "p99_us"))
  add(k SUBSEP "cpu", get(line, "cpu_us_per_turn")); add(k SUBSEP "rss", get(line, "rss_kib") / 1024); add(k SUBSEP "len", get(line, "report_bytes"))
  add(k SUBSEP "gen", get(line, "load_cpu_pct"))
  if (!($1 in seenw)) { seenw[$1] = 1; wl[++nw] = $1 }
  if (!(($1 SUBSEP $3) in seenn)) { seenn[$1 SUBSEP $3] = 1; ns[$1] = ns[$1] " " $3 } }
function cells(k) { return sprintf("%9.1f %8.0f %8.0f %9.0f %7.1f %5.0f%%", median(k SUBSEP "tps"), median(k SUBSEP "p50"), median(k SUBSEP "p99"), median(k SUBSEP "cpu"), median(k SUBSEP "rss"), median(k SUBSEP "gen")) }
END {
  for (w = 1; w <= nw; w++) {
    printf "\n%s\n%-5s | %9s %8s %8s %9s %7s %6s | %9s %8s %8s %9s %7s %6s | %8s | %s\n", wl[w], "N",
      "server/s", "p50 us", "p99 us", "cpu us/t", "rss MB", "load", "floor/s", "p50 us", "p99 us", "cpu us/t", "rss MB", "load",
      "report B", "server/floor"
    m = split(ns[wl[w]], nn, " ")
    for (i = 1; i <= m; i++) {
      s = wl[w] SUBSEP "server" SUBSEP nn[i]; f = wl[w] SUBSEP "floor" SUBSEP nn[i]
      ft = median(f SUBSEP "tps")
      printf "%-5s | %s | %s | %8.0f | %s\n", nn[i], cells(s), cells(f), median(s SUBSEP "len"), (ft > 0 ? sprintf("%.2f", median(s SUBSEP "tps") / ft) : "-")
    }
  }
  print "\nturns/s and latency (p50, p99 of the time between two package lines) as bot 1 sees them; cpu = CPU"
  print "time of the process per turn over the measured window; rss = its peak resident set; report B = mean"
  print "length of the report line bot 1 received from the server (the floor pads its lines to it);"
  print "load = CPU of bench-load itself over the window, % of one core (near 100 %: the generator is the limit)."
}' "$results"

if [ -n "$CHECK" ] && [ "$failed" -ne 0 ]; then
  echo "BENCH FAILED: a run played no turns, lost bots or met protocol trouble (see above)"
  exit 1
fi
exit 0
