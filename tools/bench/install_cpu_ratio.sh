#!/usr/bin/env bash
# Installer CPU per MB against a reference build, in pairs taken in turn.
#
# bench_install's figure swings by half between two runs of the same binary
# on a shared virtual machine, so one run of each says little. This builds
# bench_install at the reference commit (in a throw-away worktree), runs the
# reference and the current build one after the other PAIRS times, and prints
# each pair's ratio and their median.
#
#   REF_COMMIT  the reference (default: the code before the speed work, 3916b7a)
#   REF_BIN     a reference bench_install already built (skips the build)
#   BUILD_DIR   the current build folder (default: build; bench_install is built)
#   PAIRS       pairs to run (default: 7)
#   Arguments are passed to both runs (see bench_install).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
pairs=${PAIRS:-7}
ref_commit=${REF_COMMIT:-3916b7a}

cmake --build "$build" --target bench_install >/dev/null
ref_bin=${REF_BIN:-}
if [ -z "$ref_bin" ]; then
	ref_src=$(mktemp -d /tmp/install_ref.XXXXXX)
	trap 'git -C "$top" worktree remove --force "$ref_src" >/dev/null 2>&1 || rm -rf "$ref_src"' EXIT
	git -C "$top" worktree add --detach --force "$ref_src" "$ref_commit" >/dev/null 2>&1
	launcher=()
	command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
	cmake -S "$ref_src" -B "$ref_src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
	cmake --build "$ref_src/build" --target bench_install >/dev/null
	ref_bin=$ref_src/build/bench_install
fi

cpu_per_mb() { "$1" "${@:2}" | sed -n 's/^installer CPU per MB: *\([0-9.]*\) ms$/\1/p'; }

ratios=()
printf '%-6s %12s %12s %8s\n' pair "reference" "current" ratio
for i in $(seq 1 "$pairs"); do
	ref=$(cpu_per_mb "$ref_bin" "$@")
	cur=$(cpu_per_mb "$build/bench_install" "$@")
	r=$(awk -v a="$cur" -v b="$ref" 'BEGIN { printf "%.3f", a / b }')
	ratios+=("$r")
	printf '%-6s %9s ms %9s ms %8s\n' "$i" "$ref" "$cur" "$r"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median ratio current / reference: $median"
