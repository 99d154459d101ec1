#!/bin/sh
# Pictures of the desk at 1366x768 for the README (docs/screenshots/): the
# vehicles list, the check-in dialog and the check-out dialog, taken from the
# built program on a fresh database under Xvfb and driven with xdotool.
#   sh tools/screenshots.sh BUILD_DIR [DISPLAY_NUMBER]
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
display=":${2:-48}"
shots="$root/docs/screenshots"
work="$(mktemp -d /tmp/tollvane-shots.XXXXXX)"
xvfb=""
app=""
cleanup() {
    [ -z "${SHOTS_DEBUG:-}" ] || tail -20 "$work/app.log"
    for pid in $app $xvfb; do
        kill "$pid" 2>/dev/null || true
        sleep 1
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/tollvane" >"$work/install.log"
# The installed program folder brings an empty database.
isql-fb -q -ch UTF8 -user SYSDBA -password gravelpit "$work/tollvane/db/database.fdb" <<'SQL'
INSERT INTO PLACES (NAME, IS_ACTIVE) VALUES ('Место 1', 1);
INSERT INTO PLACES (NAME, IS_ACTIVE) VALUES ('Место 2', 1);
INSERT INTO PLACES (NAME, IS_ACTIVE) VALUES ('Место 3', 1);
INSERT INTO TARIFS (NAME, PRICE, PERIOD, PERIOD_TYPE, START_DATE, END_DATE, IS_ACTIVE)
  VALUES ('Час', 100, 1, 2, '2010-01-01', '2030-01-01', 1);
INSERT INTO TARIFS (NAME, PRICE, PERIOD, PERIOD_TYPE, START_DATE, END_DATE, IS_ACTIVE)
  VALUES ('Сутки', 600, 1, 5, '2010-01-01', '2030-01-01', 1);
INSERT INTO AUTO (GOSNOMER, MODEL, COLOR, OWNER_FIO, OWNER_PHONE, CREATED_TIME)
  VALUES ('А123ВС77', 'Toyota Camry', 'белый', 'Петров Иван Сергеевич', '+7 900 123-45-67', CURRENT_TIMESTAMP);
INSERT INTO AUTO (GOSNOMER, MODEL, COLOR, OWNER_FIO, OWNER_PHONE, CREATED_TIME)
  VALUES ('К456МН199', 'Лада Веста', 'серый', 'Сидорова Анна Павловна', '+7 916 555-01-02', CURRENT_TIMESTAMP);
INSERT INTO AUTO (GOSNOMER, MODEL, COLOR, OWNER_FIO, OWNER_PHONE, CREATED_TIME)
  VALUES ('Е789ОР50', 'Kia Rio', 'синий', 'Кузнецов Олег Николаевич', '+7 903 777-88-99', CURRENT_TIMESTAMP);
COMMIT;
SQL

Xvfb "$display" -screen 0 1366x768x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY="$display"
sleep 2
kill -0 "$xvfb" 2>/dev/null || { echo "FAILED: Xvfb cannot start on $display (in use?)"; cat "$work/xvfb.log"; exit 1; }
unset QT_QPA_PLATFORM
"$work/tollvane/tollvane" >"$work/app.log" 2>&1 &
app=$!

shoot() {
    sleep 1.5
    "$build/tools/tool_screenshot" "$shots/$1"
    echo "saved docs/screenshots/$1"
}

login="$(timeout 60 xdotool search --sync --onlyvisible --name '^Вход пользователя$' | head -n 1)"
xdotool windowfocus --sync "$login"
# The first login offered is "admin"; the focus is on the password.
xdotool type --delay 30 Gates908
xdotool key Return
# The seeded password gives way to the account's own: typed twice.
change="$(timeout 20 xdotool search --sync --onlyvisible --name '^Смена пароля$' | head -n 1)"
xdotool windowfocus --sync "$change"
xdotool type --delay 30 Shots-Admin-1
xdotool key Tab
xdotool type --delay 30 Shots-Admin-1
xdotool key Return
# The shift opens with no cash counted into the drawer.
shift="$(timeout 20 xdotool search --sync --onlyvisible --name '^Открытие смены$' | head -n 1)"
xdotool windowfocus --sync "$shift"
xdotool key Return
sleep 3

# A bare X server has no window manager to maximize the main window.
for window in $(xdotool search --onlyvisible --name '^Tollvane'); do
    xdotool windowmove "$window" 0 0 windowsize "$window" 1366 768 || true
done
sleep 1
# The first row of the vehicles list becomes the current vehicle.
xdotool mousemove --sync 420 215 click 1
shoot vehicles-list.png

xdotool key F5
checkin="$(timeout 20 xdotool search --sync --onlyvisible --name '^Въезд ТС$' | head -n 1)"
xdotool windowfocus --sync "$checkin"
# The first free place and two hours of the hour tariff, from the keyboard:
# the place, the date, the time, the administrator's reason for a corrected
# time, then the tariff and its count.
xdotool key Tab Down Tab Tab Tab Tab Down Tab ctrl+a
xdotool type 2
shoot check-in.png
# Enter checks the vehicle in; "Нет" to the receipt, "OK" to the note.
xdotool key Return
sleep 2
xdotool key Tab space
sleep 1
xdotool key Return
sleep 1

xdotool mousemove --sync 420 215 click 1
xdotool key F6
checkout="$(timeout 20 xdotool search --sync --onlyvisible --name '^Выезд ТС$' | head -n 1)"
xdotool windowfocus --sync "$checkout"
shoot check-out.png
