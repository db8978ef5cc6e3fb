#!/bin/sh
# check-exported-symbols.sh PREFIX
# The installed shared library exports the public API and nothing else:
# every defined dynamic symbol belongs to a class or function that the
# installed headers declare, and every class and function that the headers
# mark TESSAGRAB_EXPORT is there. Its SONAME is libtessagrab.so.1.
set -eu
prefix=$1
fail() { echo "$*" >&2; exit 1; }

lib=$(find "$prefix" -name 'libtessagrab.so.1' | head -n 1)
test -n "$lib" || fail "no libtessagrab.so.1 installed"
headers=$prefix/include/tessagrab
soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
test "$soname" = libtessagrab.so.1 || fail "SONAME is $soname"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$headers"/*.h >"$work/headers"

# "T tessagrab::Picture::row(int) const" -> the class or function it belongs
# to, "Picture"; anything outside the namespace is reported whole.
nm -D --defined-only -C "$lib" | cut -d' ' -f3- |
    sed -e 's/^\(typeinfo name for\|typeinfo for\|vtable for\|VTT for\|non-virtual thunk to\|virtual thunk to\|guard variable for\) //' \
    >"$work/symbols"
test -s "$work/symbols" || fail "$lib exports nothing"
grep -v '^tessagrab::' "$work/symbols" | grep -v '^_init$\|^_fini$' >"$work/outside" || true
test ! -s "$work/outside" || fail "exported outside the namespace tessagrab:
$(cat "$work/outside")"
sed 's/^tessagrab::\([A-Za-z_][A-Za-z0-9_]*\).*/\1/' "$work/symbols" | sort -u >"$work/owners"
while read -r owner; do
    grep -qw "$owner" "$work/headers" || fail "exported but not in the public headers: $owner
$(grep "^tessagrab::$owner\b" "$work/symbols")"
done <"$work/owners"

# What the headers promise: "class TESSAGRAB_EXPORT Name" and
# "TESSAGRAB_EXPORT type name(".
sed -n 's/.*\(class\|struct\) TESSAGRAB_EXPORT \([A-Za-z_][A-Za-z0-9_]*\).*/\2/p' "$work/headers" >"$work/promised"
sed -n 's/^TESSAGRAB_EXPORT [^(]*[ *&]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$work/headers" >>"$work/promised"
test -s "$work/promised" || fail "the headers mark nothing TESSAGRAB_EXPORT"
while read -r name; do
    grep -qx "$name" "$work/owners" || fail "the headers export $name, the library does not"
done <"$work/promised"
