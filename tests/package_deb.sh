#!/bin/sh
# The Debian package: built by CPack from a package build of the tree, its
# files checked where Debian's policy puts them, and lintian run on it (no
# error allowed):
#   package_deb.sh SOURCE_DIR [PACKAGE_BUILD_DIR]
# The package build folder is configured with -DTOLLVANE_PACKAGE=ON and built
# (the desk and tool_upgrade only) when missing. Exit 77 (skipped) without
# lintian, except under CI.
set -eu
source="$1"
build="${2:-$source/build-deb}"

skip() {
    echo "SKIP: $*"
    if [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
}
command -v lintian >/dev/null || skip "lintian is not installed"
command -v cpack >/dev/null || skip "cpack is not installed"

failures=0
check() { # check WHAT COMMAND...
    what="$1"
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=
    if command -v ccache >/dev/null; then launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
    # The package holds no test or benchmark; cpack builds every target first.
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLVANE_PACKAGE=ON \
        -DBUILD_TESTING=OFF -DTOLLVANE_BENCHMARKS=OFF $launcher >/dev/null
fi
cmake --build "$build" -j2 --target tollvane tool_upgrade package_changelog >/dev/null
rm -f "$build"/tollvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/tollvane_*.deb)"
echo "package: $deb ($(du -k "$deb" | awk '{ print $1 }') KiB)"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$build/package-files.txt"
for file in /usr/bin/tollvane /usr/sbin/tollvane-admin /usr/lib/tollvane/tool_upgrade \
    /usr/share/tollvane/schema.sql /usr/share/tollvane/Templates/ШаблонЧек.xlsx \
    /usr/share/applications/tollvane.desktop /usr/share/icons/hicolor/scalable/apps/tollvane.svg \
    /lib/systemd/system/tollvane-backup.service /lib/systemd/system/tollvane-backup.timer \
    /etc/tollvane/server.conf /usr/share/doc/tollvane/copyright /usr/share/doc/tollvane/changelog.gz; do
    check "the package holds $file" grep -qxF "$file" "$build/package-files.txt"
done
check "nothing under /opt" sh -c "! grep -q '^/opt' '$build/package-files.txt'"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
for needed in libfbclient2 libqt6widgets6 firebird3.0-server-core firebird3.0-utils qt6-qpa-plugins; do
    check "it depends on $needed" sh -c "echo '$depends' | grep -q '$needed'"
done
check "server.conf is a conffile" sh -c "dpkg-deb -I '$deb' conffiles | grep -qx /etc/tollvane/server.conf"

lintian --tag-display-limit 0 "$deb" >"$build/lintian.txt" 2>&1 || true
sed 's/^/lintian: /' "$build/lintian.txt"
check "lintian reports no error" sh -c "! grep -q '^E:' '$build/lintian.txt'"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
