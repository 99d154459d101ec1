#!/bin/sh
# The program folder that `cmake --install` lays out, installed into a
# temporary prefix:
#   install_layout.sh BUILD_DIR
# checks its files, that its database opens and survives a second install,
# and (as root) that tools/postinstall.sh lets a member of the operators'
# group write db/, backup/, config.xml and the database file.
set -eu
build="$1"
work="$(mktemp -d /tmp/tollvane-install.XXXXXX)"
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
prefix="$work/opt/tollvane"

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
isql() {
    printf 'SET HEADING OFF;\n%s\n' "$1" |
        isql-fb -q -ch UTF8 -user SYSDBA -password gravelpit "$prefix/db/database.fdb" | awk 'NF { print $1; exit }'
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

check "the binary" test -x "$prefix/tollvane"
check "Templates/" test -d "$prefix/Templates"
check "the schema script" test -s "$prefix/schema.sql"
check "the database-creation script" test -x "$prefix/tools/create-database.sh"
check "the post-install script" test -x "$prefix/tools/postinstall.sh"
check "the icon" test -s "$prefix/tollvane.svg"
check "backup/" test -d "$prefix/backup"
check "the .desktop entry starts the installed binary" grep -qx "Exec=$prefix/tollvane" "$prefix/tollvane.desktop"
check "the .desktop entry names the installed icon" grep -qx "Icon=$prefix/tollvane.svg" "$prefix/tollvane.desktop"
check "config.xml has the three lines" test "$(tr -d '\r' <"$prefix/config.xml" | sed -n 2,3p | tr '\n' ' ')" = "<config> </config> "
check "db/ for owner and group only" test "$(stat -c '%a' "$prefix/db")" = 770
check "backup/ for owner and group only" test "$(stat -c '%a' "$prefix/backup")" = 770
check "the database for owner and group only" test "$(stat -c '%a' "$prefix/db/database.fdb")" = 660
check "config.xml readable by owner and group only" test "$(stat -c '%a' "$prefix/config.xml")" = 640
check "db/database.fdb holds the schema" test "$(isql "SELECT COUNT(*) FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME IN ('AUTO', 'AUTO_ACTION', 'PAYMENTS', 'PLACES');")" = 4

# A second install keeps the data already in the database.
isql "INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('PARKING_NAME', 'kept'); COMMIT;" >/dev/null
cmake --install "$build" --prefix "$prefix" >"$work/install2.log"
check "a second install keeps the database" test "$(isql "SELECT \"VAL\" FROM OPTIONS WHERE \"NAME\" = 'PARKING_NAME';")" = kept

if [ "$(id -u)" -eq 0 ]; then
    sh "$prefix/tools/postinstall.sh" --menu "$work/menu"
    check "db/ belongs to the group, setgid" test "$(stat -c '%G %a' "$prefix/db")" = "tollvane 2770"
    check "backup/ belongs to the group, setgid" test "$(stat -c '%G %a' "$prefix/backup")" = "tollvane 2770"
    check "config.xml readable by the group" test "$(stat -c '%G %a' "$prefix/config.xml")" = "tollvane 640"
    check "the database group-writable" test "$(stat -c '%G %a' "$prefix/db/database.fdb")" = "tollvane 660"
    check "the menu entry links the installed one" test "$(readlink "$work/menu/tollvane.desktop")" = "$prefix/tollvane.desktop"
    operator() { setpriv --reuid=nobody --regid=nogroup --groups="$(getent group tollvane | cut -d: -f3)" "$@"; }
    check "an operator of the group writes the database" operator test -w "$prefix/db/database.fdb"
    check "an operator of the group reads config.xml" operator test -r "$prefix/config.xml"
    check "an operator of the group cannot change config.xml" sh -c "! setpriv --reuid=nobody --regid=nogroup --groups=$(getent group tollvane | cut -d: -f3) test -w '$prefix/config.xml'"
    check "an operator of the group creates archives" operator touch "$prefix/backup/ARX_DB_test.ZIP"
    check "a user outside the group cannot write the database" sh -c "! setpriv --reuid=nobody --regid=nogroup --clear-groups test -w '$prefix/db/database.fdb'"
    check "a user outside the group cannot read the database" sh -c "! setpriv --reuid=nobody --regid=nogroup --clear-groups cat '$prefix/db/database.fdb' >/dev/null 2>&1"
    check "a user outside the group cannot read config.xml" sh -c "! setpriv --reuid=nobody --regid=nogroup --clear-groups cat '$prefix/config.xml' >/dev/null 2>&1"
else
    echo "skipped: the post-install script needs root"
fi

# What the program itself writes at start: config.xml (when missing), and
# the daily archive in backup/. The embedded engine catches SIGTERM: the
# program is ended with SIGKILL once the archive is there.
rm -f "$prefix/config.xml" "$prefix"/backup/ARX_DB_*
QT_QPA_PLATFORM=offscreen "$prefix/tollvane" >"$work/run.log" 2>&1 &
run=$!
tries=0
while [ -z "$(ls "$prefix/backup" | grep '^ARX_DB_.*\.ZIP$')" ] && [ $tries -lt 300 ]; do
    tries=$((tries + 1))
    sleep 0.1
done
sleep 1
kill -KILL $run 2>/dev/null || true
wait $run 2>/dev/null || true
archive="$(ls "$prefix/backup" | grep '^ARX_DB_.*\.ZIP$' | head -n 1)"
check "the program makes its archive" test -n "$archive"
check "the archive it writes is closed to others" test "$(stat -c '%a' "$prefix/backup/$archive" | cut -c3)" = 0
check "the config.xml it writes is closed to others" test "$(stat -c '%a' "$prefix/config.xml" | cut -c3)" = 0

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
