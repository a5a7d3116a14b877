#!/usr/bin/env bash
# Makes the build's Debian packages and checks them: the files each holds,
# their dependencies, the library's shlibs and ldconfig trigger, rdfdbd's
# conffile and postinst, the four unpacked by dpkg into an empty root
# working together, and no error from lintian (when it is installed).
#   deb_test.sh BUILD-FOLDER SOURCE-FOLDER CPACK
set -euo pipefail
build=$1 source=$2 cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

version=$(sed 's/^vesmer //' "$build/version.txt")
libdir=/usr/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
packages=(libvesmerlib1 libvesmerlib-dev vesmer rdfdbd)
deb() { echo "$work/out/${1}_${version}_$(dpkg --print-architecture).deb"; }

# Which files and links each package holds (and rdfdbd the empty store);
# every one has its copyright file and changelog besides.
declare -A holds=(
    [libvesmerlib1]="$libdir/libvesmerlib.so.1 $libdir/libvesmerlib.so.$version"
    [libvesmerlib-dev]="/usr/include/vesmerlib.h $libdir/libvesmerlib.so $libdir/pkgconfig/vesmerlib.pc
        $libdir/cmake/VesmerLib/VesmerLibConfig.cmake $libdir/cmake/VesmerLib/VesmerLibConfigVersion.cmake"
    [vesmer]="/usr/bin/vesmer /usr/share/man/man1/vesmer.1.gz /usr/share/bash-completion/completions/vesmer
        /usr/share/doc/Vesmer/README.md /usr/share/doc/Vesmer/CLI.md /usr/share/doc/Vesmer/PATHS.md"
    [rdfdbd]="/usr/bin/rdfdbd /usr/share/man/man1/rdfdbd.1.gz /usr/share/bash-completion/completions/rdfdbd
        /lib/systemd/system/rdfdbd.service /etc/rdfdbd/rdfdbd.env /var/lib/rdfdbd/"
)
debs=()
for package in "${packages[@]}"; do
    [ -f "$(deb "$package")" ] || fail "cpack made no $(basename "$(deb "$package")")"
    expected=$(printf '%s\n' ${holds[$package]} /usr/share/doc/$package/copyright \
        /usr/share/doc/$package/changelog.gz | sort)
    actual=$(dpkg-deb -c "$(deb "$package")" |
        awk '$1 !~ /^d/ || $6 == "./var/lib/rdfdbd/" { print substr($6, 2) }' | sort)
    [ "$actual" = "$expected" ] || fail "$package holds"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"
    [ "$(dpkg-deb -f "$(deb "$package")" Description | wc -l)" -gt 2 ] || fail "$package has no extended description"
    debs+=("$(deb "$package")")
done

# dpkg unpacks the four together into an empty root (no file in two of
# them, the conffile registered); it runs no maintainer script there, and
# the system's libraries stand for the dependencies.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-not-root --force-depends --unpack "${debs[@]}" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg cannot unpack the packages:"$'\n'"$(cat "$work/dpkg.log")"
dpkg --root="$root" -s rdfdbd | grep -q '^ /etc/rdfdbd/rdfdbd.env ' || fail "dpkg keeps no conffile of rdfdbd"
for package in "${packages[@]}"; do
    gzip -dc "$root/usr/share/doc/$package/changelog.gz" >"$work/changelog"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
        fail "$package's changelog does not begin with version $version"
done

# The programs run from the unpacked root, finding the library there.
[ "$(env -u LD_LIBRARY_PATH "$root/usr/bin/vesmer" --version)" = "vesmer $version" ] ||
    fail "the packaged vesmer does not run"
env -u LD_LIBRARY_PATH "$root/usr/bin/rdfdbd" --help >/dev/null || fail "the packaged rdfdbd does not run"
for page in vesmer rdfdbd; do
    gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH ' || fail "$page.1.gz is no man page"
done
cmp -s "$root/lib/systemd/system/rdfdbd.service" "$source/packaging/linux/rdfdbd.service" ||
    fail "the packaged unit is not packaging/linux/rdfdbd.service"

# Dependencies: the package of every shared library a package's programs
# and library need, and for libvesmerlib.so.1 exactly this version's.
for package in "${packages[@]}"; do
    depends=$(dpkg-deb -f "$(deb "$package")" Depends)
    depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ *$//')
    for file in $(dpkg-deb -c "$(deb "$package")" | awk '$1 ~ /^-/ { print substr($6, 2) }'); do
        file -b "$root$file" | grep -q '^ELF' || continue
        for needed in $(readelf -d "$root$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            if [ "$needed" = libvesmerlib.so.1 ]; then
                grep -qxF "libvesmerlib1 (= $version)" <<<"$depended" ||
                    fail "$package's Depends ($depends) lacks libvesmerlib1 (= $version)"
                continue
            fi
            owners=$(dpkg -S "*/$needed" 2>/dev/null | cut -d: -f1 | tr ',' '\n' | tr -d ' ' | sort -u)
            [ -n "$owners" ] || fail "no installed package holds $needed"
            covered=
            for owner in $owners; do
                grep -q "^$owner\( \|$\)" <<<"$depended" && covered=1
            done
            [ -n "$covered" ] || fail "$package's Depends ($depends) lacks the package of $needed ($owners)"
        done
    done
done
grep -qxF "libvesmerlib1 (= $version)" <<<"$(dpkg-deb -f "$(deb libvesmerlib-dev)" Depends | tr ',' '\n' |
    sed 's/^ *//')" || fail "libvesmerlib-dev does not depend on its library"
dpkg-deb -f "$(deb rdfdbd)" Depends | grep -qw adduser || fail "rdfdbd's postinst needs adduser"

# The library's control files: its shlibs and the ldconfig trigger.
[ "$(dpkg-deb -I "$(deb libvesmerlib1)" shlibs)" = "libvesmerlib 1 libvesmerlib1 (= $version)" ] ||
    fail "libvesmerlib1's shlibs is wrong"
dpkg-deb -I "$(deb libvesmerlib1)" triggers | grep -qx 'activate-noawait ldconfig' || fail "no ldconfig trigger"
[ "$(dpkg-deb -I "$(deb rdfdbd)" conffiles)" = /etc/rdfdbd/rdfdbd.env ] || fail "rdfdbd.env is no conffile"

# rdfdbd's postinst, with the commands it calls replaced by ones that
# write down their arguments: a table of (argument, user known?, store's
# owner overridden?, the calls expected).
dpkg-deb -e "$(deb rdfdbd)" "$work/control"
stubs=$work/stubs calls=$work/calls
mkdir "$stubs"
for command in adduser chown chmod; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$command" "$calls" >"$stubs/$command"
done
printf '#!/bin/sh\n[ "$KNOWN" = yes ]\n' >"$stubs/getent"
printf '#!/bin/sh\n[ "$OVERRIDDEN" = yes ]\n' >"$stubs/dpkg-statoverride"
printf '#!/bin/sh\n' >"$stubs/systemctl"
chmod +x "$stubs"/*
first_install="adduser --system --group --quiet --home /var/lib/rdfdbd --no-create-home rdfdbd|"
first_install+="chown rdfdbd:rdfdbd /var/lib/rdfdbd|chmod 0700 /var/lib/rdfdbd|"
while IFS=';' read -r argument known overridden expected; do
    : >"$calls"
    KNOWN=$known OVERRIDDEN=$overridden PATH=$stubs:$PATH sh "$work/control/postinst" "$argument" ||
        fail "postinst $argument failed"
    made=$(tr '\n' '|' <"$calls")
    [ "$made" = "${expected/FIRST/$first_install}" ] ||
        fail "postinst $argument (user known: $known, overridden: $overridden) called: $made"
done <<EOF
configure;no;no;FIRST
configure;yes;no;chown rdfdbd:rdfdbd /var/lib/rdfdbd|chmod 0700 /var/lib/rdfdbd|
configure;yes;yes;
abort-upgrade;no;no;
EOF

if command -v lintian >/dev/null; then
    report=$(lintian --fail-on error "${debs[@]}" 2>&1) || fail "lintian finds errors:"$'\n'"$report"
    grep -v 'running with root privileges' <<<"$report" || true
else
    echo "lintian is not installed: not run"
fi
echo "deb: ${packages[*]} all good"
