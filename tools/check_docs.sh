#!/bin/sh
# Keeps the map of the code true: every path that docs/ARCHITECTURE.md names
# in backquotes must exist, a name that ends in / as a folder. A path is a
# backquoted word of letters, digits and . _ - / holding a slash or ending
# in a file extension; paths into the build trees (build/...) are left out,
# and so are words with a space, a wildcard or a placeholder (<folder>).
#
#   sh tools/check_docs.sh [ROOT]     (the tree the script stands in, or ROOT)
cd "${1:-$(dirname "$0")/..}" || exit 2
doc=docs/ARCHITECTURE.md
if [ ! -f "$doc" ]; then
  echo "docs: $doc is missing"
  exit 1
fi

status=0
# One name a line, so that a name with a space stays one (and is left out).
names=$(grep -o '`[^`]*`' "$doc" | tr -d '`' | sort -u)
missing=$(printf '%s\n' "$names" | while IFS= read -r name; do
  case "$name" in
    "" | *[!A-Za-z0-9._/-]* | build/* | build-*/*) continue ;;
    */*) ;;
    *) continue ;;
  esac
  case "$name" in
    */) [ -d "$name" ] || echo "docs: $doc names the folder $name, which does not exist" ;;
    *) [ -e "$name" ] || echo "docs: $doc names $name, which does not exist" ;;
  esac
done)
if [ -n "$missing" ]; then
  printf '%s\n' "$missing"
  status=1
fi
[ "$status" = 0 ] && echo "docs: every path that $doc names exists"
exit $status
