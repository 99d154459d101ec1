#!/bin/sh
# Two desks on one database of a Firebird server on loopback:
#   desks_server.sh TOOL_DESK SOURCE_DIR TOOL_UPGRADE
# starts a private server on a free port (tools/firebird-server.sh), sets the
# database up on it with tools/tollvane-admin init (schema, upgrade, the
# desks' user and its grants), runs two desks at once on the same places (bounded in count
# and time), then checks with isql-fb what they left: no place or vehicle
# with two open stays, every payment linked to its stay, the stays' and
# vehicles' totals equal to their payments, and the counts equal to what the
# desks report. Then two desks race on the same few vehicles (check-in on
# different places, debt payment and exit of the same stays) on a second
# database, checked the same way; its figures are printed as "race: ...". The
# desks connect as the server's own user for them (config.xml names it), which
# can neither create a database nor see the other attachments. The server is
# stopped by its process
# id whatever happens. Exit 77 (skipped) without root or the server package,
# except under CI, where that is a failure.
set -eu
desk="$1"
source="$2"
upgrade_tool="$3"
ops=300
seconds=90

. "$source/tests/server_test_lib.sh"
server_test_setup tollvane-desks

sh "$source/tools/firebird-server.sh" start "$server"
export ISC_PASSWORD="$(cat "$server/sysdba.password")"
address="localhost/$(cat "$server/port")"
folder="$address:$server/db/"
admin() {
    sh "$source/tools/tollvane-admin" --conf "$server/admin.conf" --upgrade-tool "$upgrade_tool" "$@"
}
admin init
desk_password="$(cat "$server/desk.password")"

value() { # SQL [USER PASSWORD]
    printf 'SET HEADING OFF;\n%s\n' "$1" |
        isql-fb -q -ch UTF8 -user "${2:-SYSDBA}" -password "${3:-$ISC_PASSWORD}" "${folder}database.fdb" |
        awk 'NF { print $1; exit }'
}

# The program folder of the desks: a remote database must leave it without
# an archive. Its config.xml names the desks' user.
program="$work/program"
mkdir -p "$program"
cd "$program"
printf '<config><data><DataFilePath>%s</DataFilePath><User>TOLLVANE_DESK</User><Password>%s</Password></data></config>\n' \
    "$folder" "$desk_password" >config.xml

# The desks' user: no database of its own, no sight of other attachments
# (an isql session of SYSDBA is held open meanwhile), no data definition.
sleep 5 | isql-fb -q -user SYSDBA -password "$ISC_PASSWORD" "${folder}database.fdb" >/dev/null 2>&1 &
held=$!
sleep 1
echo "CREATE DATABASE '${folder}stolen.fdb' USER 'TOLLVANE_DESK' PASSWORD '$desk_password';" |
    isql-fb -q >"$work/create.txt" 2>&1 || true
check "the desks' user cannot create a database" no "$([ -e "$server/db/stolen.fdb" ] && echo yes || echo no)"
check "SYSDBA sees the attachment held open" yes "$([ "$(value "SELECT COUNT(*) FROM MON\$ATTACHMENTS WHERE MON\$USER = 'SYSDBA';")" -ge 2 ] && echo yes || echo no)"
check "the desks' user sees no other attachment" 0 "$(value "SELECT COUNT(*) FROM MON\$ATTACHMENTS
    WHERE MON\$USER <> 'TOLLVANE_DESK';" TOLLVANE_DESK "$desk_password")"
for ddl in "ALTER TABLE USERS ADD STOLEN INTEGER;" "CREATE TABLE STOLEN (ID INTEGER);"; do
    printf '%s\nCOMMIT;\n' "$ddl" | isql-fb -q -user TOLLVANE_DESK -password "$desk_password" "${folder}database.fdb" \
        >>"$work/ddl.txt" 2>&1 || true
done
check "the desks' user cannot alter a table" 0 "$(value "SELECT COUNT(*) FROM RDB\$RELATION_FIELDS
    WHERE RDB\$FIELD_NAME = 'STOLEN';")"
check "the desks' user cannot create a table" 0 "$(value "SELECT COUNT(*) FROM RDB\$RELATIONS
    WHERE RDB\$RELATION_NAME = 'STOLEN';")"
wait $held || true
sed 's/^/refused: /' "$work/create.txt" "$work/ddl.txt" | grep -v '^refused: *$' || true
"$desk" --folder "$folder" --setup 4

start=$(date +%s.%N)
"$desk" --folder "$folder" --desk 1 --ops $ops --seconds $seconds >"$work/desk1.txt" &
one=$!
"$desk" --folder "$folder" --desk 2 --ops $ops --seconds $seconds >"$work/desk2.txt" &
two=$!
status=0
wait $one || status=1
wait $two || status=1
finish=$(date +%s.%N)
cat "$work/desk1.txt" "$work/desk2.txt"
check "both desks ran to their end" 0 $status

# Sums of the desks' figures: "in A," "out B," ... picked by their words.
sum() {
    cat "$work/desk1.txt" "$work/desk2.txt" | awk -v word="$1" -v nth="${2:-1}" '
        { seen = 0
          for (i = 1; i < NF; i++) if ($i == word && ++seen == nth) { v = $(i + 1); gsub(/[^0-9.]/, "", v); s += v } }
        END { printf "%d\n", s }'
}
ins=$(sum "(in")
outs=$(sum "out")
debts=$(sum "debt")
payments=$(sum "payments")
takings=$(sum "for")
refused=$(sum "refused")
echo "two desks: operations $((ins + outs + debts)), conflicts refused $refused, wall time $(awk -v a="$start" -v b="$finish" 'BEGIN { printf "%.2f", b - a }') s"

check "places with two open stays" 0 "$(value "SELECT COUNT(*) FROM (SELECT ID_PLACE FROM AUTO_ACTION
    WHERE ACTION_TYPE = 1 AND ACTION_TYPE2 <> 2 AND ID_PLACE > 0 GROUP BY ID_PLACE HAVING COUNT(*) > 1);")"
check "vehicles with two open stays" 0 "$(value "SELECT COUNT(*) FROM (SELECT ID_AUTO FROM AUTO_ACTION
    WHERE ACTION_TYPE = 1 AND ACTION_TYPE2 <> 2 GROUP BY ID_AUTO HAVING COUNT(*) > 1);")"
# Stays that ended are counted too: a second stay on a place (or of a
# vehicle) may not begin before the one before it ended.
overlaps() {
    value "SELECT COUNT(*) FROM AUTO_ACTION S1 JOIN AUTO_ACTION S2 ON S2.$1 = S1.$1 AND S2.ID <> S1.ID
        WHERE S1.ACTION_TYPE = 1 AND S2.ACTION_TYPE = 1 AND S1.$1 > 0
        AND (S2.IN_TIME > S1.IN_TIME OR (S2.IN_TIME = S1.IN_TIME AND S2.ID > S1.ID))
        AND (S1.OUT_TIME IS NULL OR S2.IN_TIME < S1.OUT_TIME);"
}
check "stays on one place that overlap in time" 0 "$(overlaps ID_PLACE)"
check "stays of one vehicle that overlap in time" 0 "$(overlaps ID_AUTO)"
check "payments neither linked nor listed" 0 "$(value "SELECT COUNT(*) FROM PAYMENTS P
    WHERE NOT EXISTS (SELECT 1 FROM AUTO_PAYMENT L WHERE L.ID_PAYMENT = P.ID)
    AND NOT EXISTS (SELECT 1 FROM AUTO A WHERE A.ID = P.ID_AUTO);")"
check "payments without their link (refused ones are not stored)" 0 "$(value "SELECT COUNT(*)
    FROM PAYMENTS P WHERE NOT EXISTS (SELECT 1 FROM AUTO_PAYMENT L WHERE L.ID_PAYMENT = P.ID);")"
check "payments linked twice" 0 "$(value "SELECT COUNT(*) FROM (SELECT ID_PAYMENT FROM AUTO_PAYMENT
    GROUP BY ID_PAYMENT HAVING COUNT(*) > 1);")"
check "stays without their check-in payment's link" 0 "$(value "SELECT COUNT(*) FROM AUTO_ACTION S
    WHERE S.ID_PAYMENT > 0 AND NOT EXISTS (SELECT 1 FROM AUTO_PAYMENT L
    WHERE L.ID_PAYMENT = S.ID_PAYMENT AND L.ID_AUTO_ACTION = S.ID AND L.ID_AUTO = S.ID_AUTO);")"
check "stays whose amount is not their debt payments'" 0 "$(value "SELECT COUNT(*) FROM AUTO_ACTION S
    WHERE COALESCE(S.SUMMA, 0) <> COALESCE((SELECT SUM(P.SUMMA) FROM AUTO_PAYMENT L
    JOIN PAYMENTS P ON P.ID = L.ID_PAYMENT WHERE L.ID_AUTO_ACTION = S.ID AND P.ID <> S.ID_PAYMENT), 0);")"
check "stays whose paid minutes are not their payments'" 0 "$(value "SELECT COUNT(*) FROM AUTO_ACTION S
    WHERE S.MINUTES_PAIED <> COALESCE((SELECT SUM(P.MINUTES_START) FROM AUTO_PAYMENT L
    JOIN PAYMENTS P ON P.ID = L.ID_PAYMENT WHERE L.ID_AUTO_ACTION = S.ID), 0);")"
check "vehicles whose total is not their payments'" 0 "$(value "SELECT COUNT(*) FROM AUTO A
    WHERE A.SUMMA_KREDIT <> COALESCE((SELECT SUM(P.SUMMA) FROM PAYMENTS P WHERE P.ID_AUTO = A.ID), 0);")"
check "payments stored = payments the desks took" "$payments" "$(value "SELECT COUNT(*) FROM PAYMENTS;")"
check "amount stored = the desks' takings" "$takings" "$(value "SELECT CAST(SUM(SUMMA) AS INTEGER) FROM PAYMENTS;")"
check "stays stored = check-ins" "$ins" "$(value "SELECT COUNT(*) FROM AUTO_ACTION;")"
check "stays closed = check-outs" "$outs" "$(value "SELECT COUNT(*) FROM AUTO_ACTION WHERE ACTION_TYPE2 = 2;")"
check "stays closed without a check-out moment" 0 "$(value "SELECT COUNT(*) FROM AUTO_ACTION
    WHERE ACTION_TYPE2 = 2 AND OUT_TIME IS NULL;")"
check "the desks raced (conflicts refused)" yes "$([ "$refused" -gt 0 ] && echo yes || echo no)"
check "no archive for a server database" no "$([ -e "$program/backup" ] && echo yes || echo no)"

# The race on shared vehicles: the operator's pause between reading a
# vehicle and acting (--think) makes the desks meet on the same vehicle.
folder="$address:$server/db/race/"
admin --database "$server/db/race/database.fdb" init
"$desk" --folder "$folder" --setup 6 --shared 3
"$desk" --folder "$folder" --desk 1 --race --think 3 --ops 200 --seconds 60 >"$work/desk1.txt" &
one=$!
"$desk" --folder "$folder" --desk 2 --race --think 3 --ops 200 --seconds 60 >"$work/desk2.txt" &
two=$!
status=0
wait $one || status=1
wait $two || status=1
cat "$work/desk1.txt" "$work/desk2.txt"
check "both racing desks ran to their end" 0 $status
race_failures=$failures
check "race: vehicles with two open stays" 0 "$(value "SELECT COUNT(*) FROM (SELECT ID_AUTO FROM AUTO_ACTION
    WHERE ACTION_TYPE = 1 AND ACTION_TYPE2 <> 2 GROUP BY ID_AUTO HAVING COUNT(*) > 1);")"
check "race: stays of one vehicle that overlap in time" 0 "$(overlaps ID_AUTO)"
check "race: stays with two debt payments" 0 "$(value "SELECT COUNT(*) FROM AUTO_ACTION S
    WHERE (SELECT COUNT(*) FROM AUTO_PAYMENT L WHERE L.ID_AUTO_ACTION = S.ID AND L.ID_PAYMENT <> S.ID_PAYMENT) > 1;")"
check "race: payments without their link" 0 "$(value "SELECT COUNT(*) FROM PAYMENTS P
    WHERE NOT EXISTS (SELECT 1 FROM AUTO_PAYMENT L WHERE L.ID_PAYMENT = P.ID);")"
check "race: debt payments whose minutes are offered again" 0 "$(value "SELECT COUNT(*) FROM PAYMENTS P
    JOIN AUTO_PAYMENT L ON L.ID_PAYMENT = P.ID JOIN AUTO_ACTION S ON S.ID = L.ID_AUTO_ACTION
    WHERE P.ID <> S.ID_PAYMENT AND P.MINUTES <> 0;")"
check "race: stays whose paid minutes are not their payments'" 0 "$(value "SELECT COUNT(*) FROM AUTO_ACTION S
    WHERE S.MINUTES_PAIED <> COALESCE((SELECT SUM(P.MINUTES_START) FROM AUTO_PAYMENT L
    JOIN PAYMENTS P ON P.ID = L.ID_PAYMENT WHERE L.ID_AUTO_ACTION = S.ID), 0);")"
check "race: stays whose amount is not their debt payments'" 0 "$(value "SELECT COUNT(*) FROM AUTO_ACTION S
    WHERE COALESCE(S.SUMMA, 0) <> COALESCE((SELECT SUM(P.SUMMA) FROM AUTO_PAYMENT L
    JOIN PAYMENTS P ON P.ID = L.ID_PAYMENT WHERE L.ID_AUTO_ACTION = S.ID AND P.ID <> S.ID_PAYMENT), 0);")"
check "race: vehicles whose total is not their payments'" 0 "$(value "SELECT COUNT(*) FROM AUTO A
    WHERE A.SUMMA_KREDIT <> COALESCE((SELECT SUM(P.SUMMA) FROM PAYMENTS P WHERE P.ID_AUTO = A.ID), 0);")"
check "race: vehicles whose row does not keep their open stay" 0 "$(value "SELECT COUNT(*) FROM AUTO A
    WHERE COALESCE(A.OPEN_ACTION_ID, 0) <> COALESCE((SELECT FIRST 1 S.ID FROM AUTO_ACTION S
    WHERE S.ID_AUTO = A.ID AND S.ACTION_TYPE = 1 AND S.ACTION_TYPE2 <> 2 ORDER BY S.CREATED_TIME DESC, S.ID DESC), 0);")"
check "race: payments stored = payments the desks took" "$(sum "payments")" "$(value "SELECT COUNT(*) FROM PAYMENTS;")"
check "race: stays stored = check-ins" "$(sum "(in")" "$(value "SELECT COUNT(*) FROM AUTO_ACTION;")"
check "race: stays closed = check-outs" "$(sum "out")" "$(value "SELECT COUNT(*) FROM AUTO_ACTION WHERE ACTION_TYPE2 = 2;")"
race_refused=$(sum "refused")
check "race: the desks met on the same vehicles (refusals)" yes "$([ "$race_refused" -gt 0 ] && echo yes || echo no)"
echo "race: tries $(($(sum "(in") + $(sum "out") + $(sum "debt") + race_refused)), refusals $race_refused (in $(sum "(in" 2), out $(sum "out" 2), debt $(sum "debt" 2)), violations $((failures - race_failures))"
folder="$address:$server/db/"

# An unreachable server ends the start-up with E1001 (and never E1000).
sh "$source/tools/firebird-server.sh" stop "$server"
if "$desk" --folder "$folder" --desk 3 --ops 1 >"$work/down.txt" 2>&1; then down=0; else down=$?; fi
check "start-up against a stopped server fails" 1 $down
check "its message is E1001" yes "$(grep -q 'E1001' "$work/down.txt" && ! grep -q 'E1000' "$work/down.txt" && echo yes || echo no)"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
