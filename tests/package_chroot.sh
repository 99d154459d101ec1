#!/bin/sh
# Opt-in (not in the default suite: it downloads a Debian root): the package
# installed into a clean Debian 12 root made by debootstrap --variant=minbase,
# where the desk starts to its login window: on a private Xvfb of this
# machine, whose socket the root sees, and xdotool looks for the window by
# its title.
#   package_chroot.sh DEB [ROOT_DIR]
# Needs root, debootstrap, Xvfb, xdotool and a Debian mirror; bounded by
# timeouts. Prints the time the root took and the time the install took.
set -eu
deb="$(realpath "$1")"
root="${2:-$(mktemp -d /tmp/tollvane-chroot.XXXXXX)}"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
for tool in debootstrap Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

xvfb=
desk=
cleanup() {
    [ -z "$desk" ] || kill -KILL "$desk" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    for mount in tmp/.X11-unix proc dev/pts dev; do umount "$root/$mount" 2>/dev/null || true; done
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
# The desk on an X server of its own (a free display number), its login
# window looked for by title for up to 60 s; the desk is killed afterwards,
# as the embedded engine catches SIGTERM.
Xvfb -displayfd 3 -screen 0 1366x768x24 3>"$root.display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$root.display" ] && break; sleep 0.2; done
display=":$(cat "$root.display")"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
chroot "$root" env DISPLAY="$display" tollvane >"$root.desk.log" 2>&1 &
desk=$!
shown=no
for _ in $(seq 60); do
    if DISPLAY="$display" xdotool search --name '^Вход пользователя$' >/dev/null 2>&1; then shown=yes; break; fi
    kill -0 "$desk" 2>/dev/null || break
    sleep 1
done
check "the installed desk shows its login window" test $shown = yes
kill -KILL "$desk" 2>/dev/null || true
wait "$desk" 2>/dev/null || true
desk=
sed 's/^/desk: /' "$root.desk.log" | head -n 20
[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
