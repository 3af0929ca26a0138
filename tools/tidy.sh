#!/bin/sh
# clang-tidy with the checks of .clang-tidy over every source file of the
# product (not the tests, benchmarks or fuzz targets), as the compilation
# database of a build compiles them, JOBS translation units at a time.
# Fails on any finding.
#
# A build with unity batches compiles a library's files a few at a time,
# each batch one translation unit that includes them: tidy checks the
# batch, which parses the headers once for its files instead of once a
# file, and reports what it finds in any of them.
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
build_abs=$(cd "$build" && pwd)

folders="platform|console|store|contacts|views|runtime|browser|dialer|print|merge|install|apps"
units=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db" |
  grep -E "^$root/($folders)/|^$build_abs/($folders)/CMakeFiles/[^/]+/Unity/unity_[0-9]+_cxx\.cxx$" |
  sort -u)
# The product's files the units compile: their own, and those a batch
# includes. Every source file of the product must be among them.
files=$(for unit in $units; do
  case $unit in
    "$build_abs"/*) sed -n 's/^#include "\(.*\)"$/\1/p' "$unit" ;;
    *) echo "$unit" ;;
  esac
done | sort -u)
all=$(find "$root/platform" "$root/console" "$root/store" "$root/contacts" "$root/views" \
  "$root/runtime" "$root/browser" "$root/dialer" "$root/print" "$root/merge" "$root/install" \
  "$root/apps" -name '*.cpp' 2>/dev/null | sort)
missing=$(printf '%s\n' $all | grep -v -x -F "$(printf '%s\n' $files)")
if [ -z "$files" ] || [ -n "$missing" ]; then
  echo "tidy: $db does not compile every source file of the product; missing:"
  printf '  %s\n' $missing
  exit 2
fi
# The batches include source files, which is what they are for; no file of
# the product may (what bugprone-suspicious-include would find in it).
included=$(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*\.(c|cc|cpp|cxx)[">]' $all)
if [ -n "$included" ]; then
  printf '%s\n' "$included"
  echo "tidy: a source file is included above"
  exit 1
fi

# The build's flags are GCC's: clang is told to pass over those it does not
# know, and to take -Wconversion as GCC does (without sign conversions). The
# product's source files count as its headers do, so that what a batch
# finds in them is reported.
out=$(mktemp) || exit 2
trap 'rm -f "$out"' EXIT
printf '%s\n' $units |
  xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet \
    --header-filter="/($folders)/[^/]+\\.(h|cpp)\$" --checks=-bugprone-suspicious-include \
    --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-sign-conversion >"$out" 2>&1
status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^[0-9]+ errors? generated\.$|warnings? treated as errors$' "$out"
if [ "$status" != 0 ]; then
  echo "tidy: findings above"
  exit 1
fi
echo "tidy: $(printf '%s\n' $files | wc -l) files in $(printf '%s\n' $units | wc -l) units, no findings"
