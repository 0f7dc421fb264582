#!/usr/bin/env bash
# Runs openFirstLongMeetingClick of this tree against the same row built at an earlier revision, in interleaved
# pairs (new, then old), each run its own process, and prints every pair, the new/old ratios, their median and the
# load beside each pair. The row does not exist at the earlier revision: first-opening-row-at-1fee5b4.patch adds it
# there (the same meeting generator and history files as this tree's row). The earlier revision is checked out in a
# git worktree of its own and only its bench program is built (Release, warnings as errors, ccache); the worktree and
# its build are kept for the next run.
#
# Usage: bench/meetingwindow/compare-first-opening.sh [revision]   (default 1fee5b4)
# Environment: PAIRS (5), NEW_BUILD (this tree's build/), OLD_TREE (${TMPDIR:-/tmp}/vesk-first-opening-<revision>),
# JOBS (3, build jobs). Pin the whole run to a few cores with taskset -c on a shared machine.
set -euo pipefail

revision=${1:-1fee5b4}
pairs=${PAIRS:-5}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
patch=$here/first-opening-row-at-1fee5b4.patch
new_build=${NEW_BUILD:-$root/build}
old_tree=${OLD_TREE:-${TMPDIR:-/tmp}/vesk-first-opening-$revision}
jobs=${JOBS:-3}
row=openFirstLongMeetingClick
bench_flags=(-DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCH=ON)

build_bench() { # <source> <build>
    [[ -f $2/CMakeCache.txt ]] || cmake -S "$1" -B "$2" -G Ninja "${bench_flags[@]}" >/dev/null
    cmake --build "$2" --parallel "$jobs" --target bench_meetingwindow >/dev/null
}

if [[ ! -d $old_tree ]]; then
    git -C "$root" worktree add --detach "$old_tree" "$revision" >/dev/null
    git -C "$old_tree" apply "$patch"
elif ! git -C "$old_tree" apply --reverse --check "$patch" 2>/dev/null; then
    echo "$old_tree exists without the row's patch applied; remove it (git worktree remove --force)" >&2
    exit 1
fi
echo "building bench_meetingwindow here ($new_build) and at $revision ($old_tree/build)"
build_bench "$root" "$new_build"
build_bench "$old_tree" "$old_tree/build"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Prints "<click ms> <GUI thread CPU ms>" of one run of the row in a new process.
run_row() { # <build> <json>
    QT_QPA_PLATFORM=offscreen "$1/bench/meetingwindow/bench_meetingwindow" --benchmark_filter="^$row/" \
        --benchmark_out="$2" --benchmark_out_format=json >/dev/null 2>&1
    python3 -c '
import json, sys
row = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["name"].startswith(sys.argv[2])][0]
print("%.1f %.1f" % (row["first_click_ms"], row.get("first_click_cpu_ms", 0)))' "$2" "$row"
}

ratios=()
cpu_ratios=()
printf '%-5s %10s %10s %7s %12s %12s %9s  %s\n' pair new_ms old_ms ratio new_cpu_ms old_cpu_ms cpu_ratio loadavg
for ((i = 1; i <= pairs; ++i)); do
    read -r new new_cpu < <(run_row "$new_build" "$out/new-$i.json")
    read -r old old_cpu < <(run_row "$old_tree/build" "$out/old-$i.json")
    ratio=$(awk -v a="$new" -v b="$old" 'BEGIN { printf "%.2f", a / b }')
    cpu_ratio=$(awk -v a="$new_cpu" -v b="$old_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    ratios+=("$ratio")
    cpu_ratios+=("$cpu_ratio")
    printf '%-5s %10s %10s %7s %12s %12s %9s  %s\n' "$i" "$new" "$old" "$ratio" "$new_cpu" "$old_cpu" "$cpu_ratio" \
        "$(cut -d' ' -f1-3 /proc/loadavg)"
done

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "median new/old: click $(median "${ratios[@]}"), GUI thread CPU $(median "${cpu_ratios[@]}")" \
    "(load $(cut -d' ' -f1-3 /proc/loadavg), cores $(taskset -pc $$ | sed 's/.*: //'))"
