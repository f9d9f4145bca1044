#!/usr/bin/env bash
# zorvane-harvest's manners (--delay, --retries) against the demo site on loopback.
#   bench/manners_run.sh [build-dir] [runs]      (default: build, 5)
# Every workload: one keyword, 15 pages x 20 entries = 300 rows, 5 workers.
# 1. --delay 100: 315 requests, so at least 31.4 s; each run's wall time, then
#    min/median/max over the runs.
# 2. --retries 0, 2 and 3 behind bench/flaky_site.py, which answers 30% of all
#    requests (every attempt anew) with 503: rows whose detail page arrived,
#    attempts per detail page (mean, max, how many took 1, 2, 3 ...), wall time.
# 3. The same with 5% of requests answered 503 with "Retry-After: 1", which
#    holds back every request to the site for that second.
# 4. --retries 0 and 2 against the demo's own --fail-rate 0.1 (through the
#    front, failing nothing, to count): a tenth of the detail pages always
#    answer 500, so each costs 1 + N attempts for nothing.
# Prints the load average before each workload: the machine may be shared.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
site_bin=$build/tools/demo-site/zorvane-demo-site
cli_bin=$build/src/app/cli/zorvane-harvest
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Starts a server whose first line of output is its URL; sets $url.
start() {
  local log=$1; shift
  "$@" >"$log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.05; done
  url=$(head -n1 "$log")
}

# Runs a harvest of 300 rows; prints "wall-seconds rows-fetched summary".
harvest() {
  local site=$1; shift
  /usr/bin/time -f '%e' -o "$work/time" "$cli_bin" --site "$site" --keyword 美食 --pages 15 \
    --tsv "$@" >"$work/tsv" 2>"$work/err"
  local summary; summary=$(grep '^summary:' "$work/err")
  echo "$(cat "$work/time") s  ${summary}"
}

# Attempts per detail page in a flaky front's request log since line $2.
attempts() {
  tail -n +"$2" "$1" | /usr/bin/python3 -c '
import collections, sys
counts = collections.Counter(line.split()[1] for line in sys.stdin if " /detail/" in line)
spread = collections.Counter(counts.values())
print("  detail pages %d, attempts %d: mean %.2f, max %d, pages by attempts %s" % (
    len(counts), sum(counts.values()), sum(counts.values()) / max(len(counts), 1),
    max(counts.values(), default=0), dict(sorted(spread.items()))))'
}

start "$work/site" "$site_bin" --port 0
demo=$url

echo "== --delay 100, $runs runs ($(uptime | sed 's/.*load/load/'))"
for i in $(seq "$runs"); do harvest "$demo" --delay 100; done | tee "$work/delay"
awk '{ print $1 }' "$work/delay" | sort -n | awk '{ t[NR] = $1 } END {
  printf "  min %.2f s, median %.2f s, max %.2f s\n", t[1], t[int((NR + 1) / 2)], t[NR] }'

# A flaky front before $1 that fails share $2 of requests (Retry-After $3);
# then one harvest for each --retries count after that.
flaky_workload() {
  local upstream=$1 share=$2 retry_after=$3; shift 3
  start "$work/front" /usr/bin/python3 bench/flaky_site.py "$upstream" "$share" "$retry_after" 7
  for retries in "$@"; do
    local from; from=$(($(wc -l <"$work/front") + 1))
    echo "--retries $retries: $(harvest "$url" --retries "$retries")"
    attempts "$work/front" "$from"
  done
}
echo "== 0.3 of requests 503 ($(uptime | sed 's/.*load/load/'))"
flaky_workload "$demo" 0.3 0 0 2 3
echo "== 0.05 of requests 503 with Retry-After: 1 ($(uptime | sed 's/.*load/load/'))"
flaky_workload "$demo" 0.05 1 0 2

start "$work/failing" "$site_bin" --port 0 --fail-rate 0.1
echo "== demo site --fail-rate 0.1, no further failures ($(uptime | sed 's/.*load/load/'))"
flaky_workload "$url" 0 0 0 2
