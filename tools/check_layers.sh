#!/bin/sh
# Fails when a folder includes a folder above it, or when one program's
# folder includes another's. From the bottom: platform, console, store,
# then the shared views and the program frame (views, runtime), then the
# programs (browser, dialer, print, merge, install), which meet only
# through the folders below them; apps/ wires them together. The store's
# state stays inside store/.
cd "$(dirname "$0")/.." || exit 2

level() {
  case "$1" in
    platform) echo 0 ;;
    console) echo 1 ;;
    store) echo 2 ;;
    views | runtime) echo 3 ;;
    browser | dialer | print | merge | install) echo 4 ;;
    *) echo 9 ;;
  esac
}

status=0
for folder in platform console store views runtime browser dialer print merge install; do
  [ -d "$folder" ] || continue
  mine=$(level "$folder")
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -f "$file" ] || continue
    for used in $(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)/[^"]*".*|\1|p' "$file"); do
      theirs=$(level "$used")
      if [ "$used" != "$folder" ] && { [ "$theirs" -gt "$mine" ] || [ "$theirs" -eq 4 ]; }; then
        echo "layers: $file includes $used/"
        status=1
      fi
    done
  done
done
# The store's state is the store's own: only store/ and the store's tests
# include the header that completes it.
for file in $(grep -rl '#include "store/store_internal.h"' \
  apps bench browser console dialer fuzz install merge platform print runtime store tests views \
  2>/dev/null); do
  case "$file" in
    store/* | tests/store/*) ;;
    *)
      echo "layers: $file includes store/store_internal.h, the store's own"
      status=1
      ;;
  esac
done
[ "$status" = 0 ] && echo "layers: every folder includes only the folders below it"
exit $status
