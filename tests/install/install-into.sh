#!/bin/sh
# install-into.sh BUILD_DIR PREFIX: a fresh install of everything.
set -eu
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
