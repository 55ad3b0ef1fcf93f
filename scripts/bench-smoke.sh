#!/usr/bin/env bash
# Runs every benchmark program of a build once, briefly, so that a benchmark that no longer runs
# fails here: a smoke run (bench/smoke.h), each benchmark one iteration on inputs a thousandth of
# their size, its figures meaningless. A program fails the run when it ends badly, when one of its
# benchmarks ends with an error, or when it has not ended within LIMIT_S seconds (120; a message
# box waiting for a click would hold it for ever). JOBS programs (the processors) run at once,
# since several spend most of their time waiting on their own servers and threads. Prints each
# program's seconds.
#
#   scripts/bench-smoke.sh [build folder, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
limit_s=${LIMIT_S:-120}
jobs=${JOBS:-$(nproc)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs benchmark program $1 and writes its verdict ("<seconds> <what went wrong, if anything>")
# into the scratch folder.
smoke_one() {
    local program=$1 name status=0 start verdict=""
    name=$(basename "$program")
    start=$EPOCHREALTIME
    QT_QPA_PLATFORM=offscreen MW_BENCH_SMOKE=1 timeout -k 10 "$limit_s" "$program" --benchmark_min_time=0 \
        --benchmark_out="$scratch/$name.json" --benchmark_out_format=json >"$scratch/$name.out" 2>&1 || status=$?
    if ((status == 124 || status == 137)); then
        verdict="did not end within $limit_s s"
    elif ((status != 0)); then
        verdict="ended with status $status"
    elif grep -q '"error_occurred": true' "$scratch/$name.json"; then
        verdict="a benchmark ended with an error"
    fi
    awk -v a="$start" -v b="$EPOCHREALTIME" -v v="$verdict" 'BEGIN { printf "%.1f %s\n", b - a, v }' \
        >"$scratch/$name.verdict"
}

programs=("$build"/bench/*_bench)
for program in "${programs[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
    smoke_one "$program" &
done
wait

failed=0
for program in "${programs[@]}"; do
    name=$(basename "$program")
    read -r seconds verdict <"$scratch/$name.verdict"
    printf '%-28s %6s s %s\n' "$name" "$seconds" "$verdict"
    if [[ -n $verdict ]]; then
        failed=1
        tail -n 20 "$scratch/$name.out" >&2
    fi
done
exit "$failed"
