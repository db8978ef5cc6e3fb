#!/bin/sh
# check-desktop-files.sh PREFIX
# What a desktop finds of the demo: a valid desktop entry that starts an
# installed program, its icon in the hicolor theme at every size the entry's
# menus and panels ask for, and manual pages that render without a warning.
set -eu
prefix=$1
share=$prefix/share
fail() { echo "$*" >&2; exit 1; }

entry=$share/applications/tessagrab-demo.desktop
test -f "$entry" || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
exec=$(sed -n 's/^Exec=//p' "$entry")
test -x "$prefix/bin/$exec" || fail "the entry starts $exec, which is not installed"
icon=$(sed -n 's/^Icon=//p' "$entry")

# Each size is a picture of that size, none is a copy of another scaled up,
# and every one has transparent parts.
for size in 16 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    test -f "$png" || fail "no $size x $size icon"
    test "$(identify -format '%wx%h' "$png")" = "${size}x${size}" || fail "$png is $(identify -format '%wx%h' "$png")"
    test "$(convert "$png" -alpha extract -format '%[fx:minima]' info:)" = 0 || fail "$png has no transparent part"
    half=$share/icons/hicolor/$((size / 2))x$((size / 2))/apps/$icon.png
    if [ -f "$half" ]; then
        doubled=$(convert "$half" -filter point -resize 200% png:- | compare -metric AE "$png" - null: 2>&1 || true)
        case $doubled in
            0) fail "$png is the $((size / 2)) x $((size / 2)) icon doubled" ;;
            *[!0-9]*) fail "cannot compare $png with $half: $doubled" ;;
        esac
    fi
done
svg=$share/icons/hicolor/scalable/apps/$icon.svg
test -f "$svg" || fail "no scalable icon"
grep -q '<svg' "$svg" || fail "$svg is not SVG"

# Both programs are installed with a page in section 1 that names them.
for program in tessagrab tessagrab-demo; do
    test -x "$prefix/bin/$program" || fail "$program is not installed"
    page=$share/man/man1/$program.1
    test -f "$page" || fail "no manual page for $program"
    warnings=$(groff -man -Tascii -ww -z "$page" 2>&1)
    test -z "$warnings" || fail "$page: $warnings"
    groff -man -Tascii -P-cbou "$page" 2>/dev/null | grep -Eq "^ *$program +- " || fail "$page does not name $program"
done

# The tool's page documents every option that its --help lists.
for option in $("$prefix/bin/tessagrab" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    groff -man -Tascii -P-cbou "$share/man/man1/tessagrab.1" 2>/dev/null | grep -q -- "$option" ||
        fail "tessagrab.1 does not document $option"
done

# The installed demo finds the installed library on its own.
if output=$(DISPLAY=:4711 "$prefix/bin/tessagrab-demo" 2>&1); then
    fail "tessagrab-demo started without a display"
fi
echo "$output" | grep -q 'cannot open the X display' || fail "tessagrab-demo: $output"
