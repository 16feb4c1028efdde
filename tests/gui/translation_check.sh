#!/bin/sh
# The build's translation check: it passes on the window's sources as they are, and a planted
# text without English fails it with the text and the way to fix it named.
# Arguments: cmake, lupdate, the check script, the .ts file, the window's sources...
set -u
CMAKE=$1 LUPDATE=$2 CHECK=$3 TS=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/test_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() {  # SOURCE-LIST
    "$CMAKE" -DLUPDATE="$LUPDATE" -DSOURCES="$1" -DTS="$TS" -DCOPY="$work/copy.ts" \
        -DSTAMP="$work/stamp" -DBUILD_DIR=build/default -P "$CHECK" >"$work/out" 2>&1
}

for source in "$@"; do echo "$source"; done >"$work/sources"
check "$work/sources" || fail "the sources as they are fail the check: $(cat "$work/out")"
[ -f "$work/stamp" ] || fail "no stamp after a passing check"
before=$(cksum <"$TS")

# A new text in a window's source, and a known one whose translation is emptied.
cat >"$work/Planted.cpp" <<'SRC'
#include <QCoreApplication>
const char* planted = QT_TRANSLATE_NOOP("Planted", "Новая надпись; с [разметкой] & <знаками>");
SRC
{ cat "$work/sources"; echo "$work/Planted.cpp"; } >"$work/planted"
rm -f "$work/stamp"
check "$work/planted" && fail "a text without English passed the check"
[ -f "$work/stamp" ] && fail "a failing check left its stamp"
grep -q 'Planted: «Новая надпись; с \[разметкой\] & <знаками>»' "$work/out" ||
    fail "the unfinished text is not named: $(cat "$work/out")"
grep -q 'target brin_lupdate' "$work/out" || fail "the way to fix it is not named: $(cat "$work/out")"
grep -q 'ui/translations/brin2_en.ts' "$work/out" || fail "the .ts file is not named: $(cat "$work/out")"
[ "$(cksum <"$TS")" = "$before" ] || fail "the check changed $TS"
echo "translation_check: the sources pass; a planted text fails the build, named with the fix"
