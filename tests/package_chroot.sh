#!/bin/sh
# Opt-in (not in the default suite: it downloads a Debian root): the package
# installed into a clean Debian 12 root made by debootstrap --variant=minbase,
# where the desk starts offscreen to its login window.
#   package_chroot.sh DEB [ROOT_DIR]
# Needs root, debootstrap and a Debian mirror; bounded by timeouts. Prints
# the time the root took and the time the install took.
set -eu
deb="$(realpath "$1")"
root="${2:-$(mktemp -d /tmp/tollvane-chroot.XXXXXX)}"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "needs debootstrap" >&2; exit 1; }

cleanup() {
    for mount in proc dev/pts dev; do umount "$root/$mount" 2>/dev/null || true; done
}
trap cleanup EXIT

started=$(date +%s)
if [ ! -x "$root/bin/sh" ]; then
    timeout 1800 debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
        { tail -n 20 "$root.debootstrap.log"; exit 1; }
fi
rooted=$(date +%s)
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp "$deb" "$root/tmp/tollvane.deb"
timeout 1800 chroot "$root" sh -c 'apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/tollvane.deb' \
    >"$root.install.log" 2>&1 || { tail -n 20 "$root.install.log"; exit 1; }
installed=$(date +%s)
echo "clean root: $((rooted - started)) s; install of the package with its dependencies: $((installed - rooted)) s"

failures=0
check() { # check WHAT COMMAND...
    what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
check "group tollvane exists" chroot "$root" getent group tollvane
check "the embedded database was made" test -s "$root/var/lib/tollvane/db/database.fdb"
check "db/ is 2770" test "$(stat -c %a "$root/var/lib/tollvane/db")" = 2770
check "config.xml is 0640" test "$(stat -c %a "$root/etc/tollvane/config.xml")" = 640
# The desk starts offscreen and stays up (its login window waits); killed
# after a grace period, as the embedded engine catches SIGTERM.
chroot "$root" env QT_QPA_PLATFORM=offscreen timeout -s KILL 15 tollvane >"$root.desk.log" 2>&1 || status=$?
check "the desk ran until killed at its login window (status 137)" test "${status:-0}" = 137
sed 's/^/desk: /' "$root.desk.log" | head -n 20
[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
