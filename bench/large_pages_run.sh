#!/usr/bin/env bash
# End-to-end cost of real-size detail pages: the demo site pads every detail
# page to about 350 KB (a quarter of the bytes Chinese), no latency, 20
# workers. Each round runs zorvane-harvest for one result page (20 rows) and
# for 10 keywords x 5 pages (1,000 rows) and takes the marginal CPU per row:
# (CPU of the large run - CPU of the one-page run) / (rows between them).
# Prints every round, then min/median/max over the rounds.
#   bench/large_pages_run.sh [build-dir] [rounds]      (default: build, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
site_bin=$build/tools/demo-site/zorvane-demo-site
cli_bin=$build/src/app/cli/zorvane-harvest

work=$(mktemp -d)
"$site_bin" --port 0 --detail-kb 350 >"$work/site" &
site_pid=$!
trap 'kill "$site_pid" 2>/dev/null; wait "$site_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/site" ] && break; sleep 0.05; done
url=$(head -n1 "$work/site")

# Runs the CLI with the given arguments; prints "rows cpu-seconds wall-seconds".
harvest() {
  /usr/bin/time -f '%U %S %e' -o "$work/time" \
    "$cli_bin" --site "$url" --threads 20 --tsv "$@" >"$work/tsv" 2>/dev/null
  awk -v rows=$(($(wc -l <"$work/tsv") - 1)) '{ print rows, $1 + $2, $3 }' "$work/time"
}

large=()
for k in a b c d e f g h i j; do large+=(--keyword "$k"); done
for round in $(seq "$rounds"); do
  read -r small_rows small_cpu _ < <(harvest --keyword a --pages 1)
  read -r large_rows large_cpu large_wall < <(harvest "${large[@]}" --pages 5)
  awk -v r="$round" -v sr="$small_rows" -v sc="$small_cpu" -v lr="$large_rows" -v lc="$large_cpu" \
    -v lw="$large_wall" 'BEGIN {
      printf "round %d: %d rows %.2f s cpu, %d rows %.2f s cpu (%.2f s wall): %.0f us/row\n",
             r, sr, sc, lr, lc, lw, (lc - sc) * 1e6 / (lr - sr) }'
done | tee "$work/rounds"
awk '{ print $(NF - 1) }' "$work/rounds" | sort -n |
  awk '{ v[NR] = $1 } END {
    printf "marginal CPU per row over %d rounds: min %d  median %d  max %d us\n",
           NR, v[1], v[int((NR + 1) / 2)], v[NR] }'
