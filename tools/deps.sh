#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
set -e
# clang and its sanitizer runtimes build the sanitizer build and the fuzz
# targets. python3-vobject, abook, khard and vdirsyncer read our contact
# exports in the tests, as programs nobody here wrote.
packages="cmake g++ clang libclang-rt-dev make clang-format clang-tidy libncurses-dev ncurses-term libgtest-dev libgmock-dev libbenchmark-dev tmux faketime python3-vobject groff-base abook khard vdirsyncer"

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps: not a Debian system; make sure these are installed: $packages"
  exit 0
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
  echo "deps: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "deps: missing packages:$missing"
  echo "deps: install them with: sudo apt-get install$missing"
  exit 1
fi
