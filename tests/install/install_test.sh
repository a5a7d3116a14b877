#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a user would.
#   install_test.sh BUILD-FOLDER TEST-FOLDER CMAKE CC [CFLAGS]
set -euo pipefail
build=$1 here=$2 cmake=$3 cc=$4 cflags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libvesmerlib.so -print -quit)")
[ -n "$libdir" ] || fail "no libvesmerlib.so installed"
for file in bin/vesmer bin/rdfdbd include/vesmerlib.h share/man/man1/vesmer.1.gz share/man/man1/rdfdbd.1.gz \
    share/bash-completion/completions/vesmer share/bash-completion/completions/rdfdbd; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ -e "$libdir/pkgconfig/vesmerlib.pc" ] || fail "no pkg-config file"
[ -e "$libdir/cmake/VesmerLib/VesmerLibConfig.cmake" ] || fail "no CMake package config"
for doc in README.md CLI.md PATHS.md; do
    [ -n "$(find "$prefix/share/doc" -name "$doc")" ] || fail "$doc is not installed"
done

readelf -d "$libdir/libvesmerlib.so" | grep -q 'SONAME.*\[libvesmerlib\.so\.[0-9]*\]' || fail "no versioned SONAME"
for binary in "$prefix/bin/vesmer" "$prefix/bin/rdfdbd" "$libdir/libvesmerlib.so"; do
    if readelf -d "$binary" | grep -E 'RUNPATH|RPATH' | grep -qF "$build"; then
        fail "$binary points into the build folder"
    fi
done
# The installed tool finds the installed library by itself.
[ "$(env -u LD_LIBRARY_PATH "$prefix/bin/vesmer" --version)" = "$(cat "$build/version.txt")" ] ||
    fail "vesmer --version does not give the project's version"
gzip -dc "$prefix/share/man/man1/vesmer.1.gz" | grep -q '^\.TH VESMER 1' || fail "vesmer.1.gz is no man page"
# rdfdbd's page tells more than its --help: the users file and the commands.
rdfdbd_page=$(gzip -dc "$prefix/share/man/man1/rdfdbd.1.gz")
for section in USERS COMMANDS; do
    grep -q "^\.SH $section\$" <<<"$rdfdbd_page" || fail "rdfdbd.1.gz has no $section section"
done
grep -q 'name:hash' <<<"$rdfdbd_page" || fail "rdfdbd.1.gz does not give the users file's lines"
# The Debian packages' own files stay out of a plain install.
for file in lib/systemd etc var share/doc/vesmer/copyright; do
    [ ! -e "$prefix/$file" ] || fail "a plain install puts $file in place"
done
bash -n "$prefix/share/bash-completion/completions/vesmer" || fail "the completion is no bash"
# Both completions offer a file name with spaces as one word.
names=$work/names
mkdir "$names"
touch "$names/Blue Train {LUID201}.mp3" "$names/Blues.txt"
for program in vesmer rdfdbd; do
    offered=$(cd "$names" && bash -c 'source "$1"; COMP_WORDS=("$2" get Blu); COMP_CWORD=2; "_$2"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/$program" "$program" |
        sort | tr '\n' '|')
    [ "$offered" = "Blue Train {LUID201}.mp3|Blues.txt|" ] || fail "$program's completion offers $offered"
done

# A C program against the installed tree: through pkg-config, and through find_package.
export PKG_CONFIG_PATH=$libdir/pkgconfig
"$cc" $cflags -o "$work/tiny-pc" "$here/consumer/tiny.c" $(pkg-config --cflags --libs vesmerlib)
[ "$(LD_LIBRARY_PATH=$libdir "$work/tiny-pc")" = "vesmerlib works" ] || fail "the pkg-config build does not run"
"$cmake" -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$cflags" >/dev/null
"$cmake" --build "$work/consumer" >/dev/null
[ "$("$work/consumer/tiny")" = "vesmerlib works" ] || fail "the find_package build does not run"

echo "install: tree, pkg-config and find_package all good"
