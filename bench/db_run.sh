#!/usr/bin/env bash
# What the harvest database costs a run: zorvane-harvest's process CPU time
# per row without and with --db, and the database's size per 1,000 rows.
#   bench/db_run.sh [build-dir] [runs]      (default: build, 7 runs each)
# Workload: 3 keywords x 50 pages x 20 entries = 3,000 rows against the demo
# site on loopback, no latency, 20 workers. The runs alternate between the
# two modes, so a busy machine weighs on both alike; each mode prints the
# min/median/max of its CPU time per row (user + system, from the kernel's
# accounting of the child), then the ratio with/without and what --db adds
# per row, each from the medians and as the median over the pairs of runs.
# The machine's load average before and after is printed too: on a shared
# machine the spread of the runs is of the size of the effect.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
site_bin=$build/tools/demo-site/zorvane-demo-site
cli_bin=$build/src/app/cli/zorvane-harvest

scratch=$(mktemp -d)
trap 'kill "$site_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
"$site_bin" --port 0 --latency-ms 0 --entries-per-page 20 --pages-per-keyword 50 >"$scratch/site" &
site_pid=$!
for _ in $(seq 100); do [ -s "$scratch/site" ] && break; sleep 0.05; done
url=$(head -n1 "$scratch/site")

/usr/bin/python3 - "$cli_bin" "$url" "$runs" "$scratch" <<'PY'
import os, resource, statistics, subprocess, sys

cli, url, runs, scratch = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
base = [cli, "--site", url, "--keyword", "a", "--keyword", "b", "--keyword", "c",
        "--pages", "50", "--threads", "20", "--filter", "all", "--tsv"]

def run(extra):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(base + extra, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    rows = out.count(b"\n") - 1
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return rows, cpu * 1000 / rows

def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])

print(f"load average before: {load()}")
per_row = {"without --db": [], "with --db": []}
sizes = []
for i in range(runs):
    rows, ms = run([])
    per_row["without --db"].append(ms)
    db = os.path.join(scratch, f"run{i}.db")
    rows_db, ms_db = run(["--db", db])
    per_row["with --db"].append(ms_db)
    sizes.append(os.path.getsize(db) * 1000 / rows_db / 1024)
    assert rows == rows_db == 3000, (rows, rows_db)

for name, values in per_row.items():
    print(f"{name:13} CPU per row: min {min(values):.3f} ms, median {statistics.median(values):.3f} ms, "
          f"max {max(values):.3f} ms ({runs} runs of 3,000 rows)")
without, with_db = (statistics.median(per_row[name]) for name in ("without --db", "with --db"))
# Each run with --db follows one without: the median of those pairs'
# differences and ratios is less swayed by a load that changes during the
# series than the medians of the two modes are.
pairs = list(zip(per_row["without --db"], per_row["with --db"]))
paired = statistics.median(w - wo for wo, w in pairs)
paired_ratio = statistics.median(w / wo for wo, w in pairs)
print(f"with/without: {with_db / without:.3f} (medians), "
      f"{paired_ratio:.3f} (median of the run pairs' ratios)")
print(f"added by --db: {(with_db - without) * 1000:.1f} us per row (medians), "
      f"{paired * 1000:.1f} us (median of the run pairs' differences)")
print(f"load average after: {load()}")
print(f"database size per 1,000 rows: {statistics.median(sizes):.1f} KiB")
PY
