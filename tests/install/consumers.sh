#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds, links and runs two programs against it as a
# user would: a C99 program through pkg-config, a C++ program through find_package(barlines 0.1).
# Also holds the installed layout: the SONAME and its links, the export table's COUNT exports, the command.
#   consumers.sh BUILD_DIR CMAKE CC COUNT
set -euo pipefail
build=$1 cmake=$2 cc=$3 count=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name barlines.pc)
library=$(dirname "$(dirname "$pc")")/libbarlines.so
for file in "$library" "$prefix/include/barlines/barlines.h" "$prefix/bin/barlines"; do
  [ -e "$file" ] || { echo "not installed: ${file#"$prefix"/}" >&2; exit 1; }
done
soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libbarlines.so.0 ] || { echo "SONAME is '$soname', expected libbarlines.so.0" >&2; exit 1; }
[ "$(readlink "$library")" = libbarlines.so.0 ] || { echo "libbarlines.so does not link to the SONAME" >&2; exit 1; }
exports=$(nm -D --defined-only "$library" | awk '$2 == "T"' | wc -l)
[ "$exports" -eq "$count" ] || { echo "$exports functions exported, expected $count" >&2; exit 1; }

export PKG_CONFIG_PATH=$(dirname "$pc")
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$here/c_consumer.c" -o "$work/c_consumer" \
  $(pkg-config --cflags --libs barlines) -Wl,-rpath,"$(pkg-config --variable=libdir barlines)"
"$work/c_consumer"

"$cmake" -S "$here/cxx_consumer" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/cxx" >/dev/null
"$work/cxx/consumer"

# The installed command finds the installed library.
"$prefix/bin/barlines" 'MYMACLOSE(3)' | sed -n 4p | grep -q . || { echo "the installed barlines failed" >&2; exit 1; }
echo "installed command: ok"
