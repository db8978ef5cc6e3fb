#!/bin/sh
# build-readme-example.sh PREFIX README CXX WORK_DIR [SANITIZERS]
# Builds the first C++ block of the README's "Using the library" against the
# installed files, once through pkg-config and once through the CMake package,
# and runs each build without a display: it must say so, not crash.
set -eu
prefix=$1 readme=$2 cxx=$3 work=$4 sanitize=${5:-}
# A sanitized library needs a sanitized program.
extra=${sanitize:+-fsanitize=$sanitize}
fail() { echo "$*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
sed -n '/^## Using the library/,$p' "$readme" | sed -n '/^```cpp$/,/^```$/p' | sed '1,/^```$/!d' | sed '1d;$d' >"$work/shot.cpp"
test -s "$work/shot.cpp" || fail "no C++ example in the README"

runs_without_display() {
    if output=$(DISPLAY=:4711 WAYLAND_DISPLAY= XDG_RUNTIME_DIR=/nonexistent "$1" 2>&1); then
        fail "$1 succeeded without a display: $output"
    fi
    echo "$output" | grep -q ':4711' || fail "$1 did not name the display it missed: $output"
}

# pkg-config: the file alone is enough, with no -dev package of the
# library's own dependencies needed, and it asks for none.
pc=$(find "$prefix" -name tessagrab.pc)
test -n "$pc" || fail "no tessagrab.pc installed"
export PKG_CONFIG_PATH="$(dirname "$pc")"
test "$(pkg-config --modversion tessagrab)" = 1.0.0 || fail "pkg-config gives version $(pkg-config --modversion tessagrab)"
requires=$(pkg-config --print-requires --print-requires-private tessagrab)
test -z "$requires" || fail "tessagrab.pc requires: $requires"
# shellcheck disable=SC2046
"$cxx" -std=c++20 -Wall -Wextra -Werror $extra "$work/shot.cpp" -o "$work/shot-pkg-config" \
    $(pkg-config --cflags --libs tessagrab)
LD_LIBRARY_PATH=$(pkg-config --variable=libdir tessagrab) runs_without_display "$work/shot-pkg-config"

# The CMake package: find_package with a version, one imported target.
mkdir -p "$work/cmake"
cat >"$work/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(shot LANGUAGES CXX)
find_package(tessagrab 1.0 REQUIRED)
add_executable(shot ../shot.cpp)
target_link_libraries(shot PRIVATE tessagrab::tessagrab)
target_compile_options(shot PRIVATE -Wall -Wextra -Werror $extra)
target_link_options(shot PRIVATE $extra)
CMAKE
cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$work/cmake/build" >/dev/null
runs_without_display "$work/cmake/build/shot"

# A program that needs a later major version is told that this one does not do.
mkdir -p "$work/cmake2"
sed 's/find_package(tessagrab 1.0 REQUIRED)/find_package(tessagrab 2.0 REQUIRED)/' \
    "$work/cmake/CMakeLists.txt" >"$work/cmake2/CMakeLists.txt"
if cmake -S "$work/cmake2" -B "$work/cmake2/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake2/log" 2>&1; then
    fail "find_package(tessagrab 2.0) accepted version 1.0.0"
fi
grep -q 'tessagrabConfig.cmake, version: 1.0.0' "$work/cmake2/log" || fail "unexpected: $(cat "$work/cmake2/log")"
