#!/bin/sh
# Two desks void the same payment at the same moment on one database of a
# Firebird server on loopback:
#   void_race.sh TOOL_DESK SOURCE_DIR TOOL_UPGRADE
# Each round adds a payment, then starts two desk processes that void it at
# one agreed moment. Exactly one may win; the other is refused with the
# operator's Russian message. isql-fb then checks what they left: one void
# per payment, never a void of a void, the payments themselves unchanged, the
# vehicles' totals equal to their payments, every payment and void in a shift.
# The server is stopped by its process id whatever happens; a desk still
# running after its grace period is killed. Exit 77 (skipped) without root or
# the server package, except under CI, where that is a failure.
set -eu
desk="$1"
source="$2"
upgrade_tool="$3"
rounds=5

. "$source/tests/server_test_lib.sh"
server_test_setup tollvane-voids

sh "$source/tools/firebird-server.sh" start "$server"
export ISC_PASSWORD="$(cat "$server/sysdba.password")"
folder="localhost/$(cat "$server/port"):$server/db/"
sh "$source/tools/tollvane-admin" --conf "$server/admin.conf" --upgrade-tool "$upgrade_tool" init
desk_password="$(cat "$server/desk.password")"

value() { # SQL
    printf 'SET HEADING OFF;\n%s\n' "$1" |
        isql-fb -q -ch UTF8 -user SYSDBA -password "$ISC_PASSWORD" "${folder}database.fdb" |
        awk 'NF { print $1; exit }'
}

program="$work/program"
mkdir -p "$program"
cd "$program"
printf '<config><data><DataFilePath>%s</DataFilePath><User>TOLLVANE_DESK</User><Password>%s</Password></data></config>\n' \
    "$folder" "$desk_password" >config.xml

# A desk gets 30 seconds; then SIGKILL (the embedded engine catches SIGTERM).
# Both are children of this shell, so that "wait" waits for the desk.
start_desk() { # OUTPUT ARGS...; sets desk_pid and guard_pid
    out="$1"
    shift
    "$desk" --folder "$folder" "$@" >"$out" 2>&1 &
    desk_pid=$!
    ( sleep 30; kill -KILL $desk_pid 2>/dev/null ) >/dev/null 2>&1 &
    guard_pid=$!
}

wins=0
refusals=0
round=1
while [ $round -le $rounds ]; do
    "$desk" --folder "$folder" --pay >"$work/pay.txt" 2>&1 || { cat "$work/pay.txt"; exit 1; }
    payment=$(awk '/^payment/ { print $2 }' "$work/pay.txt")
    at=$(( $(date +%s%3N) + 3000 ))
    start_desk "$work/one.txt" --void "$payment" --at "$at"
    one=$desk_pid one_guard=$guard_pid
    start_desk "$work/two.txt" --void "$payment" --at "$at"
    two=$desk_pid two_guard=$guard_pid
    wait $one || true
    wait $two || true
    kill $one_guard $two_guard 2>/dev/null || true
    cat "$work/one.txt" "$work/two.txt"
    won=$(cat "$work/one.txt" "$work/two.txt" | grep -c '^voided' || true)
    lost=$(cat "$work/one.txt" "$work/two.txt" | grep -c '^refused: Этот платеж уже сторнирован' || true)
    check "round $round: one desk voided the payment" 1 "$won"
    check "round $round: the other was refused in Russian" 1 "$lost"
    wins=$((wins + won))
    refusals=$((refusals + lost))
    round=$((round + 1))
done

check "voids stored = rounds" "$rounds" "$(value "SELECT COUNT(*) FROM PAYMENTS WHERE VOID_OF IS NOT NULL;")"
check "payments voided twice" 0 "$(value "SELECT COUNT(*) FROM (SELECT VOID_OF FROM PAYMENTS
    WHERE VOID_OF IS NOT NULL GROUP BY VOID_OF HAVING COUNT(*) > 1);")"
check "voids of voids" 0 "$(value "SELECT COUNT(*) FROM PAYMENTS V JOIN PAYMENTS P ON P.ID = V.VOID_OF
    WHERE P.VOID_OF IS NOT NULL;")"
check "payments changed by their void" 0 "$(value "SELECT COUNT(*) FROM PAYMENTS P
    WHERE P.VOID_OF IS NULL AND P.SUMMA <> 100;")"
check "total of payments and voids" 0 "$(value "SELECT CAST(SUM(SUMMA) AS INTEGER) FROM PAYMENTS;")"
check "vehicles whose total is not their payments'" 0 "$(value "SELECT COUNT(*) FROM AUTO A
    WHERE A.SUMMA_KREDIT <> COALESCE((SELECT SUM(P.SUMMA) FROM PAYMENTS P WHERE P.ID_AUTO = A.ID), 0);")"
check "payments outside a shift" 0 "$(value "SELECT COUNT(*) FROM PAYMENTS WHERE SHIFT_ID IS NULL;")"
check "void rows in the action log" "$rounds" "$(value "SELECT COUNT(*) FROM ACTION_LOG WHERE ACTION_KIND = 8;")"
echo "void race: rounds $rounds, won $wins, refused $refusals"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
