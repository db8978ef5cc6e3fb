#!/bin/sh
# check-install.sh BUILD_DIR README PREFIX CXX [SANITIZERS]
set -eu
build=$1 readme=$2 prefix=$3 cxx=$4 sanitize=${5:-}
# A sanitized library needs a sanitized program.
extra=${sanitize:+-fsanitize=$sanitize}

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
pc=$(find "$prefix" -name tessagrab.pc)
test -n "$pc" || { echo "no tessagrab.pc installed"; exit 1; }
test -f "$prefix/include/tessagrab/CaptureComponent.h"
find "$prefix" -name 'libtessagrab.so*' | grep -q .

# The first C++ block of the README's "Using the library".
awk '/^## Using the library/ { section = 1 }
     section && /^```cpp$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside' "$readme" >"$prefix/shot.cpp"
test -s "$prefix/shot.cpp"

export PKG_CONFIG_PATH=$(dirname "$pc")
# shellcheck disable=SC2046
"$cxx" -std=c++20 -Wall -Wextra -Werror $extra "$prefix/shot.cpp" -o "$prefix/shot" $(pkg-config --cflags --libs tessagrab)

# Without a display it must say so, not crash.
libdir=$(pkg-config --variable=libdir tessagrab)
if output=$(LD_LIBRARY_PATH=$libdir DISPLAY=:4711 "$prefix/shot" 2>&1); then
    echo "shot succeeded without a display: $output"; exit 1
fi
echo "$output" | grep -q "open: cannot open the X display :4711" || { echo "unexpected: $output"; exit 1; }
