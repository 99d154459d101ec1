#!/bin/sh
# The server side on a private loopback server:
#   server_admin.sh TOOL_DESK SOURCE_DIR TOOL_UPGRADE
# tools/firebird-server.sh starts a server of its own root, port and security
# database (the machine's firebird.conf, security3.fdb and port 3050 stay as
# they were); tools/tollvane-admin init sets a database up, and a desk works
# through the desks' user with no permission error; grant covers a table
# added later; a schema the program does not match is named in Russian;
# two desks starting together on a new database seed the first accounts
# once; import-embedded keeps every row; backup writes a verified copy and
# its time; verify refuses a damaged copy; the rotation keeps its days, weeks
# and months, never counts a changed copy and never removes the last good
# one. The server is stopped by its process id whatever happens. Exit 77
# (skipped) without root or the server package, except under CI.
set -eu
desk="$1"
source="$2"
upgrade_tool="$3"

. "$source/tests/server_test_lib.sh"
server_test_setup tollvane-admin-test
yes_no() { if "$@"; then echo yes; else echo no; fi; }
quiet() { "$@" >/dev/null 2>&1; }

system_files() {
    cat /etc/firebird/3.0/firebird.conf /var/lib/firebird/3.0/system/security3.fdb | sha256sum
}
system_before="$(system_files)"

sh "$source/tools/firebird-server.sh" start "$server"
port="$(cat "$server/port")"
check "the private server is not on 3050" yes "$(yes_no [ "$port" != 3050 ])"
check "it listens on loopback only" "127.0.0.1:$port" "$(ss -Hltn "sport = :$port" | awk '{ print $4 }')"
export ISC_USER=SYSDBA ISC_PASSWORD="$(cat "$server/sysdba.password")"
check "the system's SYSDBA does not open it" no "$(yes_no sh -c "echo 'SELECT 1 FROM RDB\$DATABASE;' |
    isql-fb -q -user SYSDBA -password masterkey localhost/$port:$server/root/security3.fdb >/dev/null 2>&1")"

admin() {
    sh "$source/tools/tollvane-admin" --conf "$server/admin.conf" --upgrade-tool "$upgrade_tool" "$@"
}
address="localhost/$port"
folder="$address:$server/db/"
admin init >"$work/init.txt"
check "init prints the desks' config.xml block" yes "$(yes_no grep -q "<Password>$(cat "$server/desk.password")</Password>" "$work/init.txt")"
desk_password="$(cat "$server/desk.password")"

value() { # SQL [DATABASE [USER PASSWORD]]
    printf 'SET HEADING OFF;\n%s\n' "$1" |
        isql-fb -q -ch UTF8 -user "${3:-SYSDBA}" -password "${4:-$ISC_PASSWORD}" "${2:-${folder}database.fdb}" 2>&1 |
        awk 'NF { print $1; exit }'
}

# A desk through the desks' user: set-up, check-ins, payments, check-outs.
program="$work/program"
mkdir -p "$program"
printf '<config><data><DataFilePath>%s</DataFilePath><User>TOLLVANE_DESK</User><Password>%s</Password></data></config>\n' \
    "$folder" "$desk_password" >"$program/config.xml"
run_desk() { # ARGUMENTS...
    (cd "$program" && timeout -s KILL 120 "$desk" --folder "$folder" "$@")
}
status=0
{ run_desk --setup 3 && run_desk --desk 1 --ops 40 --seconds 30; } >"$work/desk.txt" 2>&1 || status=$?
cat "$work/desk.txt"
check "a desk works through the desks' user" 0 $status
check "no permission error" no "$(yes_no grep -qi 'permission' "$work/desk.txt")"
check "its payments are stored" yes "$(yes_no [ "$(value "SELECT COUNT(*) FROM PAYMENTS;")" -gt 0 ])"

# A table and a sequence added after init: grant covers them.
printf 'CREATE TABLE LATER_ADDED (ID INTEGER);\nCREATE SEQUENCE GEN_LATER_ADDED_ID;\nCOMMIT;\n' |
    isql-fb -q -b "${folder}database.fdb"
check "the new table is closed before grant" no "$(yes_no [ "$(value "SELECT COUNT(*) FROM LATER_ADDED;" "" TOLLVANE_DESK "$desk_password")" = 0 ])"
admin grant
check "grant opens the new table" 0 "$(value "SELECT COUNT(*) FROM LATER_ADDED;" "" TOLLVANE_DESK "$desk_password")"
check "grant opens the new sequence" 1 "$(value "SELECT GEN_ID(GEN_LATER_ADDED_ID, 1) FROM RDB\$DATABASE;" "" TOLLVANE_DESK "$desk_password")"

# A schema the program does not match, told in Russian; upgrade mends it.
level="$(value "SELECT VAL FROM OPTIONS WHERE \"NAME\" = 'SCHEMA_LEVEL';")"
schema_message() { # LEVEL
    printf "UPDATE OPTIONS SET VAL = '%s' WHERE \"NAME\" = 'SCHEMA_LEVEL';\nCOMMIT;\n" "$1" | isql-fb -q -b "${folder}database.fdb"
    run_desk --desk 1 --ops 1 2>&1 | head -n 1 | tr -d '\r'
}
check "an older schema: the desk names the upgrade" \
    "База данных требует обновления: выполните на сервере «tollvane-admin upgrade» (уровень схемы 1, нужен $level)." \
    "$(schema_message 1)"
check "a newer schema: the desk names the program's update" \
    "База данных новее этой программы (уровень схемы $((level + 1)), программа знает $level)." \
    "$(schema_message $((level + 1)))"
schema_message 1 >/dev/null
admin upgrade
check "after upgrade the desk starts again" yes "$(yes_no quiet run_desk --desk 1 --ops 1)"

# Two desks start together on a new database: the first accounts once. The
# accounts init made are taken away again, three times over.
for round in 1 2 3; do
    printf "DELETE FROM USERS;\nDELETE FROM OPTIONS WHERE \"NAME\" = 'USERS_SEEDED';\nCOMMIT;\n" |
        isql-fb -q -b "${folder}database.fdb"
    run_desk --desk 1 --ops 0 --seconds 1 >/dev/null 2>&1 &
    one=$!
    run_desk --desk 2 --ops 0 --seconds 1 >/dev/null 2>&1 &
    two=$!
    wait $one || true
    wait $two || true
    check "round $round: one admin" 1 "$(value "SELECT COUNT(*) FROM USERS WHERE LOGIN = 'admin';")"
    check "round $round: one manager" 1 "$(value "SELECT COUNT(*) FROM USERS WHERE LOGIN = 'manager';")"
done

# A one-desk database moves onto the server with every row.
embedded="$work/embedded.fdb"
ISC_PASSWORD=x sh "$source/tools/create-database.sh" "$embedded" "$source/data/schema.sql"
{
    echo "INSERT INTO PLACES (NAME, IS_ACTIVE) VALUES ('П1', 1);"
    echo "INSERT INTO PLACES (NAME, IS_ACTIVE) VALUES ('П2', 1);"
    echo "INSERT INTO AUTO (GOSNOMER) VALUES ('А123ВС77');"
    echo "INSERT INTO OPTIONS (\"NAME\", VAL) VALUES ('PARKING_NAME', 'Стоянка');"
    echo "COMMIT;"
} | isql-fb -q -b -ch UTF8 -user SYSDBA "$embedded"
admin --database "$server/db/imported/database.fdb" import-embedded "$embedded" >"$work/import.txt"
imported="$address:$server/db/imported/database.fdb"
check "import-embedded keeps the places" 2 "$(value "SELECT COUNT(*) FROM PLACES;" "$imported")"
check "import-embedded keeps the vehicle" "А123ВС77" "$(value "SELECT GOSNOMER FROM AUTO;" "$imported")"
check "import-embedded keeps the options" "Стоянка" "$(value "SELECT VAL FROM OPTIONS WHERE \"NAME\" = 'PARKING_NAME';" "$imported")"
check "the desks' user may use the imported database" 2 "$(value "SELECT COUNT(*) FROM PLACES;" "$imported" TOLLVANE_DESK "$desk_password")"

# A real backup: verified, its time written where the desks read it.
admin backup >"$work/backup.txt"
cat "$work/backup.txt"
copy="$(ls "$server/backup/"*.fbk | head -n 1)"
check "the backup is verified" yes "$(yes_no [ -s "$copy.ok" ])"
check "its time is in the database" yes "$(yes_no [ -n "$(value "SELECT VAL FROM OPTIONS WHERE \"NAME\" = 'LAST_GOOD_BACKUP';")" ])"
damaged="$work/damaged.fbk"
head -c "$(($(stat -c %s "$copy") / 2))" "$copy" >"$damaged"
check "verify refuses a damaged copy" no "$(yes_no quiet admin verify "$damaged")"

# The rotation on a prepared folder: a good copy every day for 400 days,
# the newest one changed after its check (it must not count).
prepared="$work/prepared"
mkdir "$prepared"
cp "$server/admin.conf" "$work/rotate.conf"
echo "BACKUP_DIR=$prepared" >>"$work/rotate.conf"
for age in $(seq 0 399); do
    name="$prepared/tollvane-$(date -d "2026-06-30 - $age days" +%Y-%m-%d)_023000.fbk"
    cp "$copy" "$name"
    cp "$copy.ok" "$name.ok"
done
newest="$prepared/tollvane-2026-06-30_023000.fbk"
printf 'changed' | dd of="$newest" bs=1 seek=1000 conv=notrunc 2>/dev/null
sh "$source/tools/tollvane-admin" --conf "$work/rotate.conf" rotate >"$work/rotate.txt" 2>&1
# The expected copies, worked out apart: the newest good copy of each of the
# last 7 days, 4 ISO weeks and 12 months.
python3 - "$prepared" >"$work/expected.txt" <<'EOF'
import datetime, sys
days = [datetime.date(2026, 6, 30) - datetime.timedelta(d) for d in range(1, 400)]
keep = set()
for key, count in ((lambda d: d, 7), (lambda d: d.isocalendar()[:2], 4), (lambda d: (d.year, d.month), 12)):
    seen = []
    for d in days:
        if key(d) not in seen and len(seen) < count:
            seen.append(key(d))
            keep.add(d)
for d in sorted(keep, reverse=True):
    print(f"{sys.argv[1]}/tollvane-{d:%Y-%m-%d}_023000.fbk")
EOF
echo "$newest" >>"$work/expected.txt"
ls "$prepared"/*.fbk | sort >"$work/kept.txt"
check "the rotation keeps 7 days, 4 weeks, 12 months and the changed newest one for a look" \
    "$(sort "$work/expected.txt" | tr '\n' ' ')" "$(tr '\n' ' ' <"$work/kept.txt")"
check "the changed copy does not count" "newest good copy: $prepared/tollvane-2026-06-29_023000.fbk" \
    "$(sed -n 's/^tollvane-admin: //p' "$work/rotate.txt" | grep '^newest good')"
printf 'KEEP_DAILY=0\nKEEP_WEEKLY=0\nKEEP_MONTHLY=0\n' >>"$work/rotate.conf"
sh "$source/tools/tollvane-admin" --conf "$work/rotate.conf" rotate >/dev/null 2>&1 || true
check "keeping nothing still keeps the last good copy" \
    "$prepared/tollvane-2026-06-29_023000.fbk" "$(ls "$prepared"/*.fbk | while read -r f; do [ "$f" = "$newest" ] || echo "$f"; done)"

sh "$source/tools/firebird-server.sh" stop "$server"
check "the machine's firebird.conf and security database are untouched" "$system_before" "$(system_files)"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
