#!/bin/sh
# clang-tidy with the checks of .clang-tidy over every source file of the
# product (not the tests, benchmarks or fuzz targets), as the compilation
# database of a build compiles them, JOBS files at a time. Fails on any
# finding.
#
#   sh tools/tidy.sh [BUILD]     (default: build, the Release build)
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
  echo "tidy: $db is missing (configure the build first)"
  exit 2
fi
if ! command -v clang-tidy >/dev/null 2>&1; then
  echo "tidy: clang-tidy is not installed (make deps installs it)"
  exit 2
fi

folders="platform|console|store|contacts|views|runtime|browser|dialer|print|merge|install|apps"
files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db" | grep -E "^$root/($folders)/" | sort -u)
if [ -z "$files" ]; then
  echo "tidy: $db names no file of the product"
  exit 2
fi

# The build's flags are GCC's: clang is told to pass over those it does not
# know, and to take -Wconversion as GCC does (without sign conversions).
out=$(mktemp) || exit 2
trap 'rm -f "$out"' EXIT
printf '%s\n' $files |
  xargs -P "$jobs" -n 2 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
    --extra-arg=-Wno-sign-conversion >"$out" 2>&1
status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^[0-9]+ errors? generated\.$|warnings? treated as errors$' "$out"
if [ "$status" != 0 ]; then
  echo "tidy: findings above"
  exit 1
fi
echo "tidy: $(printf '%s\n' $files | wc -l) files, no findings"
