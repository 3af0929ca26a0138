#!/bin/sh
# The layers of the code, and the check that keeps them. From the bottom:
#
#   platform          the host: files, the terminal, serial ports, the
#                     speaker; the one folder that sees ncurses
#   console           the screen, the keyboard, the field editors and text
#                     output; it needs only platform
#   store             the card file pair and its name index; it needs only
#                     platform, never the console
#   contacts          the contact files (vCard, CSV), their mapping onto
#                     cards, their character sets, the telephone lookup;
#                     it needs the store and platform, never the console
#   views  runtime    the screens that several programs show; the frame
#                     every program runs in
#   browser  dialer  print  merge  install
#                     the programs, which meet only through the folders
#                     below them
#   apps              each program's main, which wires them together
#
# The rules, as `sh tools/check_layers.sh [ROOT]` checks them (on the tree
# the script stands in, or on ROOT):
#  - A folder includes only itself and the folders on the levels below it:
#    none above, none beside it on its own level, and the store never the
#    console. Every folder that builds a library has its level here.
#  - tests/F includes what F may, F itself, the tests of F and of the
#    folders F may use (their fixtures), and the test kit (tests/support),
#    which uses no program. tests/apps, tests/terminal and tests/tools try
#    the whole programs and may include any folder.
#  - A file of bench/ or fuzz/ is of the highest folder it includes, and
#    includes only what that folder may, its own kit (bench/ or fuzz/) and
#    the test kit: never two programs, nor two folders of one level.
#  - ncurses' headers only in platform/ and tests/platform/.
#  - The store's state is the store's own: store/store_internal.h only in
#    store/ and tests/store/.
#  - Project headers are named from the top of the tree ("store/pack.h"),
#    never by a relative path.
cd "${1:-$(dirname "$0")/..}" || exit 2

# Each folder with its level, from the bottom. A level may hold several
# folders; numbers may be left free for folders to come.
levels="platform:0 console:1 store:2 contacts:3 views:4 runtime:4 browser:5 dialer:5 print:5 \
merge:5 install:5"
# The lowest level that holds programs.
programs=5
# Uses that the order alone would allow but the design does not.
never="store:console contacts:console"

status=0
folders=
for entry in $levels; do folders="$folders ${entry%%:*}"; done
for file in */CMakeLists.txt; do
  grep -q '^qdex_library(' "$file" 2>/dev/null || continue
  case " $folders " in
    *" ${file%%/*} "*) ;;
    *)
      echo "layers: ${file%%/*}/ builds a library but has no level in tools/check_layers.sh"
      status=1
      ;;
  esac
done

files=
for dir in $folders apps/* tests/* bench fuzz; do
  for file in "$dir"/*.h "$dir"/*.cpp; do
    [ -f "$file" ] && files="$files $file"
  done
done

awk -v levels="$levels" -v programs="$programs" -v never="$never" '
function may_use(user, used) {
  if (user == used) return 1
  if (!(user in level) || !(used in level)) return 0
  if ((user ":" used) in refused) return 0
  return level[used] < level[user]
}
function fail(text) {
  print "layers: " FILENAME " " text
  failed = 1
}
# What a bench/ or fuzz/ file used, checked once the whole file is read.
function check_kit_user(   top, highest, name, n) {
  if (kit_file == "") return
  top = -1
  for (name in kit_used) if (level[name] > top) top = level[name]
  n = 0
  for (name in kit_used) if (level[name] == top) { highest = highest (n++ ? " and " : "") name "/" }
  if (n > 1) {
    print "layers: " kit_file " includes " highest ", two folders of one level"
    failed = 1
  } else if (n == 1) {
    sub("/$", "", highest)
    for (name in kit_used) {
      if (!may_use(highest, name)) {
        print "layers: " kit_file " includes " highest "/ and " name "/, which " highest \
              "/ may not use"
        failed = 1
      }
    }
  }
  for (name in kit_used) delete kit_used[name]
  kit_file = ""
}
BEGIN {
  n = split(levels, entries, " ")
  for (i = 1; i <= n; i++) {
    split(entries[i], pair, ":")
    level[pair[1]] = pair[2] + 0
  }
  n = split(never, entries, " ")
  for (i = 1; i <= n; i++) refused[entries[i]] = 1
  curses = "^(curses|ncurses|term|termcap|unctrl|panel|menu|form)\\.h$|^ncursesw?/"
}
FNR == 1 {
  check_kit_user()
  split(FILENAME, part, "/")
  owner = part[1]
  tested = owner == "tests" ? part[2] : ""
  if (owner == "bench" || owner == "fuzz") kit_file = FILENAME
  if (owner == "tests" && tested != "support" && tested != "apps" && tested != "terminal" &&
      tested != "tools" && !(tested in level))
    fail("is in tests/" tested "/, which tests no folder of the layers")
}
/^[ \t]*#[ \t]*include[ \t]*</ {
  name = $0
  sub(/^[^<]*</, "", name)
  sub(/>.*/, "", name)
  if (name ~ curses && owner != "platform" && !(owner == "tests" && tested == "platform"))
    fail("includes <" name ">: only the platform sees ncurses")
  next
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  name = $0
  sub(/^[^"]*"/, "", name)
  sub(/".*/, "", name)
  if (name ~ /^\.\.?\//) {
    fail("includes \"" name "\": name it from the top of the tree")
    next
  }
  if (name !~ /\//) next
  if (name == "store/store_internal.h" && owner != "store" &&
      !(owner == "tests" && tested == "store")) {
    fail("includes store/store_internal.h, the store'"'"'s own")
    next
  }
  split(name, used, "/")
  top = used[1]
  sub_folder = top == "tests" ? used[2] : ""
  if (owner in level) {
    if (!may_use(owner, top)) fail("includes " top "/, which is not below it")
  } else if (owner == "apps") {
    if (!(top in level)) fail("includes " top "/: a program wires only the folders of the layers")
  } else if (owner == "tests" && tested == "support") {
    if (top == "tests" && sub_folder == "support") next
    if (!(top in level) || level[top] >= programs)
      fail("includes " top "/: the test kit serves every test and uses no program")
  } else if (owner == "tests" && (tested in level)) {
    if (top == "tests") {
      if (sub_folder != "support" && !may_use(tested, sub_folder))
        fail("includes tests/" sub_folder "/: the tests of " tested "/ use only the tests below it")
    } else if (!may_use(tested, top)) {
      fail("includes " top "/: the tests of " tested "/ use only what " tested "/ may")
    }
  } else if (owner == "bench" || owner == "fuzz") {
    if (top == owner || (top == "tests" && sub_folder == "support")) next
    if (top in level) kit_used[top] = 1
    else fail("includes " top "/: a benchmark or fuzz target uses the folders of the layers")
  }
}
END {
  check_kit_user()
  exit failed
}
' $files || status=1

[ "$status" = 0 ] && echo "layers: every folder includes only the folders below it"
exit $status
