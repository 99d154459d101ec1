#!/bin/sh
# Runs a private Firebird server on loopback, for trying several desks on one
# machine and for the tests, without a service manager and without touching
# the machine's own Firebird:
#   firebird-server.sh start DIR
#   firebird-server.sh desk-user DIR DATABASE
#   firebird-server.sh stop DIR
# Needs root and the Debian package firebird3.0-server (tools/install-deps.sh
# installs it; installing does not start its service). "start" makes DIR/root
# the server's own root folder: its own firebird.conf (loopback only, a free
# port other than 3050, written to DIR/port), its own security database
# DIR/root/security3.fdb with a SYSDBA password generated at the first start
# and kept in DIR/sysdba.password (root only), and links to the package's
# engine plugins and messages. The system's firebird.conf, security3.fdb and
# port 3050 are left alone, so the service and other private servers may run
# meanwhile. The server binary runs as the firebird user with its lock files
# in DIR/lock; its process id is in DIR/firebird.pid; "stop" ends exactly
# that process. Databases go into DIR/db (the firebird user owns it) and are
# named localhost/PORT:DIR/db/NAME.fdb. DIR/admin.conf lets tollvane-admin
# work on this server:
#   tools/tollvane-admin --conf DIR/admin.conf init
# "desk-user" (server running) is `tollvane-admin grant` with the desks' user
# created first: TOLLVANE_DESK, password generated and kept in
# DIR/desk.password, may read and write the application's tables of DATABASE.
set -eu

server=/usr/sbin/firebird
package_root=/usr/lib/x86_64-linux-gnu/firebird/3.0
here="$(cd "$(dirname "$0")" && pwd)"

usage() {
    echo "usage: $0 start|stop DIR | desk-user DIR DATABASE" >&2
    exit 2
}

fail() {
    echo "firebird-server: $*" >&2
    exit 1
}

as_firebird() {
    FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" setpriv --reuid=firebird --regid=firebird --init-groups "$@"
}

# Who listens on PORT, one "address:port" a line.
listeners() { # PORT
    ss -Hltn "sport = :$1" | awk '{print $4}'
}

# A process that has ended but is not yet reaped counts as gone.
alive() {
    state="$(ps -o stat= -p "$1" 2>/dev/null)" && [ "${state#Z}" = "$state" ]
}

# A password of 24 letters and digits, written to FILE (root only) once.
generated_password() { # FILE
    if [ ! -s "$1" ]; then
        (umask 077 && head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24 >"$1")
    fi
    cat "$1"
}

running_pid() {
    [ -f "$dir/firebird.pid" ] || return 1
    pid="$(cat "$dir/firebird.pid")"
    [ -n "$pid" ] && [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = firebird ] && alive "$pid"
}

# A port nobody listens on, from the dynamic range; the one of an earlier
# start is kept while it stays free, so the desks' config.xml stays right.
free_port() {
    if [ -s "$dir/port" ] && [ -z "$(listeners "$(cat "$dir/port")")" ]; then
        cat "$dir/port"
        return
    fi
    tries=0
    while [ $tries -lt 50 ]; do
        candidate=$((40000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 20000))
        if [ -z "$(listeners $candidate)" ]; then
            echo $candidate
            return
        fi
        tries=$((tries + 1))
    done
    fail "no free port found"
}

# The server's own root: configuration and security database of its own, the
# package's engine, character sets and messages by link.
make_root() {
    mkdir -p "$dir/root" "$dir/db" "$dir/lock"
    chmod 0755 "$dir" "$dir/root"
    for part in plugins intl UDF firebird.msg plugins.conf; do
        ln -sfn "$package_root/$part" "$dir/root/$part"
    done
    cat >"$dir/root/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/root/security3.fdb
UdfAccess = None
EOF
    printf 'security.db = %s/root/security3.fdb\n' "$dir" >"$dir/root/databases.conf"
    chown firebird:firebird "$dir/root" "$dir/db" "$dir/lock"
    chmod 0770 "$dir/db" "$dir/lock"
    as_firebird test -w "$dir/db" || fail "the firebird user cannot reach $dir/db (a parent folder is closed to it)"
    if [ ! -f "$dir/root/security3.fdb" ]; then
        echo "CREATE DATABASE '$dir/root/security3.fdb'; COMMIT;" |
            as_firebird isql-fb -q -b -user SYSDBA >"$dir/security.log" 2>&1 ||
            fail "cannot create the security database: $(cat "$dir/security.log")"
    fi
    # Opened by the embedded engine before the server holds it.
    echo "CREATE OR ALTER USER SYSDBA PASSWORD '$(generated_password "$dir/sysdba.password")'; COMMIT;" |
        as_firebird isql-fb -q -b -user SYSDBA "$dir/root/security3.fdb" >"$dir/security.log" 2>&1 ||
        fail "cannot set the SYSDBA password: $(cat "$dir/security.log")"
}

write_admin_conf() {
    (umask 077 && cat >"$dir/admin.conf" <<EOF
# tollvane-admin on the private server of $dir
SERVER=localhost/$port
# It listens on loopback only: the desks are on this machine.
DESKS_SERVER=localhost/$port
DATABASE_DIR=$dir/db
SYSDBA_PASSWORD_FILE=$dir/sysdba.password
DESK_PASSWORD_FILE=$dir/desk.password
BACKUP_DIR=$dir/backup
EOF
    )
}

start_once() {
    make_root
    FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" setpriv --reuid=firebird --regid=firebird --init-groups \
        "$server" </dev/null >"$dir/firebird.log" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/firebird.pid"
    tries=0
    while [ -z "$(listeners "$port")" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! alive "$pid"; then
            stop >/dev/null
            return 1
        fi
        sleep 0.1
    done
}

start() {
    [ -x "$server" ] || fail "$server is missing: install firebird3.0-server (tools/install-deps.sh)"
    if running_pid; then
        fail "already running as process $pid"
    fi
    mkdir -p "$dir"
    # Another program may take the port between the choice and the start.
    attempts=0
    until port="$(free_port)" && echo "$port" >"$dir/port" && start_once; do
        attempts=$((attempts + 1))
        [ $attempts -lt 3 ] || fail "the server did not start listening: $(cat "$dir/firebird.log")"
        rm -f "$dir/port"
    done
    if [ "$(listeners "$port")" != "127.0.0.1:$port" ]; then
        bound="$(listeners "$port" | tr '\n' ' ')"
        stop
        fail "the server listened on $bound, not on loopback only"
    fi
    write_admin_conf
    echo "firebird server started as process $pid on 127.0.0.1:$port"
}

desk_user() { # DATABASE
    running_pid || fail "the server of $dir is not running"
    sh "$here/tollvane-admin" --conf "$dir/admin.conf" --database "$1" desk-user
}

stop() {
    if ! running_pid; then
        rm -f "$dir/firebird.pid"
        echo "firebird server of $dir is not running"
        return 0
    fi
    kill -TERM "$pid" 2>/dev/null || true
    # The server sometimes ignores its shutdown signal (its shutdown thread
    # can miss the start-up); after ten seconds it is killed.
    tries=0
    while alive "$pid" && [ $tries -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    if alive "$pid"; then
        kill -KILL "$pid" 2>/dev/null || true
        while alive "$pid"; do sleep 0.1; done
    fi
    rm -f "$dir/firebird.pid"
    echo "firebird server process $pid stopped"
}

[ $# -ge 2 ] || usage
[ "$(id -u)" -eq 0 ] || fail "must run as root"
dir="$(realpath -m "$2")"
case "$1" in
start) [ $# -eq 2 ] || usage; start ;;
desk-user) [ $# -eq 3 ] || usage; desk_user "$3" ;;
stop) [ $# -eq 2 ] || usage; stop ;;
*) usage ;;
esac
