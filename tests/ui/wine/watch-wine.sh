#!/usr/bin/env bash
# The real Stylorix.exe under Wine watching the pen simulator's station from
# the notification area, as a user leaves it: pens put in, left in, taken out
# (also in the middle of a read), a station that goes and comes back, a
# minimised start and a second start. Worked from outside by the project's
# own driver; the simulator's control pipe moves the pen.
#   watch-wine.sh CASE
# Environment as download-wine.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ui_need_display "$@"
ui_case=$1
ui_wine_up
ui_dpi 96

work=$(mktemp -d "${TMPDIR:-/tmp}/stylorix-watch.XXXXXX")
ui_local_data
archive=$ui_local_dir/Stylorix/Archiv
trap 'rm -rf "$work" "$ui_local_dir/Stylorix"; ui_wine_down' EXIT
rm -rf "$ui_local_dir/Stylorix"

# Conditions for ui_until; the driver unwrapped, as a miss is no failure.
sim_is() { [ "$(ui_sim_state "$1")" = "$2" ]; }
shows() { [ "$(timeout 60 wine "$DRIVER" "${@:2}" 2>/dev/null)" = "$1" ]; }
tip_starts() {
  local tip
  tip=$(timeout 60 wine "$DRIVER" tip 2>/dev/null) && [ "${tip#"$1"}" != "$tip" ]
}

no_program() { [ -z "$(ui_program_pids)" ]; }
same_file() { cmp -s "$1" "$2"; }

# Two more looks at a pen left in the station (each sends it back to sleep).
await_two_looks() {
  local before
  before=$(ui_sim_state sleeps)
  ui_until "two more looks" ui_sim_over sleeps $((before + 1))
}

shown() {
  drv post $WM_APP_ACTIVATE 0 0
  ui_sync
  expect "shown" state
}

# The archive's lines without their time stamps, "|" for the CR LF.
archived() { cut -d';' -f2- "$archive"/*.csv | sed 's/\r$/|/' | tr -d '\n'; }
# Every line stamped as a time of this month's file.
stamps_fit() {
  local file
  file=$(ls "$archive")
  ! cut -c1-20 "$archive/$file" | grep -qvE "^${file%.csv}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2};\$" ||
    ui_fail "stamps: $(cut -c1-20 "$archive/$file" | sort -u)"
}

# Pens put in, left in, taken out and put back while hidden; then shown.
case_read() {
  ui_sim --code A:4006381333931 --code E:96385074 --code C:STYLORIX-42 --uploads 5 --pace full --out
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1 \
    DownDel REG_SZ 1
  ui_open
  ui_hide
  expect "green" traylamp
  expect "Stylorix Control" tip

  # Put in: read, archived and cleared without a box; the icon and its
  # balloon and tip tell it.
  ui_pen in
  ui_until "the read" sim_is sleeps 1
  balloon $'3 Barcodes gelesen.\nDer Pen wurde gelöscht.'
  expect "Stylorix Control: 3 Barcodes gelesen." tip
  expect "green" traylamp
  drv no-box
  [ "$(ui_sim_state codes_left) $(ui_sim_state deletes)" = "0 1" ] || ui_fail "not cleared once"
  [ "$(archived)" = 'PEN00042;5;65;4006381333931|PEN00042;5;69;96385074|PEN00042;5;67;STYLORIX-42|' ] ||
    ui_fail "archive: $(archived)"
  stamps_fit

  # Left in: only sent back to sleep at each look.
  ui_until "three more looks" ui_sim_over sleeps 3
  [ "$(ui_sim_state reads) $(ui_sim_state deletes)" = "1 1" ] || ui_fail "read again while docked"

  # Taken out, seen out, given new codes and put back: read again.
  ui_pen out
  ui_pen codes B:NEW-1 C:NEW-2
  ui_await_empty_look 2
  ui_pen in
  ui_until "the second read" sim_is deletes 2
  balloon $'2 Barcodes gelesen.\nDer Pen wurde gelöscht.'
  expect "Stylorix Control: 2 Barcodes gelesen." tip
  [ "$(ui_sim_state reads)" = 2 ] || ui_fail "reads: $(ui_sim_state reads)"
  [ "$(archived)" = 'PEN00042;5;65;4006381333931|PEN00042;5;69;96385074|PEN00042;5;67;STYLORIX-42|PEN00042;6;66;NEW-1|PEN00042;6;67;NEW-2|' ] ||
    ui_fail "archive: $(archived)"
  stamps_fit

  # Shown by the activation message: the last read listed, the watch over.
  drv post $WM_APP_ACTIVATE 0 0
  ui_sync
  expect "shown" state
  expect "none" traylamp
  expect $'NEW-1|0x42|Code 39, Code 32|OK|||\nNEW-2|0x43|Codabar|OK|||' rows ListView1
  local wakeups
  wakeups=$(ui_sim_state wakeups)
  sleep 5 # two and a half looks' pace
  [ "$(ui_sim_state wakeups)" = "$wakeups" ] || ui_fail "still looking: $(cat "$ui_work/sim.state")"
  ui_port_free || ui_fail "the port stays open"
  drv no-box
  ui_close
}

# "minimiert starten": hidden and watching with "in Tray minimieren",
# otherwise minimised. A second start shows the first window and ends; a
# console run is never held back.
case_start() {
  ui_sim --code A:123 --code B:456 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 StartMin REG_SZ 1 TrayMin REG_SZ 1 \
    TrayAuto REG_SZ 1
  ui_start
  drv wait-made 30000 >/dev/null
  expect "hidden" state
  # The pen in the station is read at the first look (not cleared: no
  # DownDel).
  ui_until "the read" sim_is sleeps 1
  ui_until "the green icon" shows green traylamp
  expect "Stylorix Control: 2 Barcodes gelesen." tip
  [ "$(ui_sim_state codes_left)" = 2 ] || ui_fail "cleared"

  local rc=0 t0
  t0=$(date +%s%N)
  timeout 60 wine "$PROGRAM" >"$work/second.out" 2>&1 || rc=$?
  [ "$rc" = 0 ] || ui_fail "the second start ended with $rc: $(cat "$work/second.out")"
  echo "the second start ended after $((($(date +%s%N) - t0) / 1000000)) ms"
  expect "shown" state
  expect "1" windows
  [ "$(ui_program_pids | wc -l)" = 1 ] || ui_fail "processes: $(ui_program_pids)"

  # Console runs beside the window: the usage, and a read of the station
  # (the shown window leaves the port alone, once a look that was running
  # when it was shown has ended).
  ui_until "the port free" ui_port_free
  rc=0
  timeout 60 wine "$PROGRAM" '/?' >"$work/usage.out" 2>&1 || rc=$?
  [ "$rc" = 1 ] && grep -q '^Usage: Stylorix.exe' "$work/usage.out" ||
    ui_fail "/? ended with $rc: $(cat "$work/usage.out")"
  rc=0
  LD_PRELOAD=$SHIM timeout 60 wine "$PROGRAM" /S /P:COM2 </dev/null >"$work/console.out" 2>&1 || rc=$?
  [ "$rc" = 0 ] && [ "$(grep -c '^6[56];[0-9]*' "$work/console.out")" = 2 ] ||
    ui_fail "the console read ended with $rc: $(cat "$work/console.out")"
  expect "1" windows
  expect "shown" state
  ui_close

  # Without "in Tray minimieren": minimised on the task bar, not watching.
  settings Comport REG_SZ "$ui_port" StartMin REG_SZ 1 TrayAuto REG_SZ 1
  ui_start
  drv wait-made 30000 >/dev/null
  ui_until "the minimised window" shows minimised state
  ui_close
}

# The pen taken out in the middle of a long read: red, nothing cleared, and
# read whole once it is back.
case_pen_out() {
  ui_sim --generate 200 --pace real
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1 \
    DownDel REG_SZ 1
  ui_open
  ui_hide
  ui_until "the read" sim_is reads 1
  expect "yellow" traylamp
  ui_pen out
  ui_until "the failure" shows red traylamp
  balloon $'Die Barcodes konnten nicht gelesen werden.\nDer Pen wurde nicht gelöscht.'
  expect "Stylorix Control: Die Barcodes konnten nicht gelesen werden." tip
  [ "$(ui_sim_state codes_left) $(ui_sim_state deletes)" = "200 0" ] || ui_fail "cleared"
  drv no-box

  ui_await_empty_look 2
  expect "red" traylamp # until a good read
  ui_pen in
  ui_until "the second read" sim_is deletes 1
  balloon $'200 Barcodes gelesen.\nDer Pen wurde gelöscht.'
  expect "green" traylamp
  # The codes of the whole read, behind whatever the broken one brought.
  local n wanted=
  for n in $(seq 0 199); do wanted+=$(printf 'PEN00042;1;65;4006%09d|' $((381333 + n * 7919))); done
  [ "$(archived | tail -c ${#wanted})" = "$wanted" ] || ui_fail "archive: $(archived | tail -c 200)"
  ! archived | tr '|' '\n' | head -n -200 | grep -qv '^PEN00042;0;65;' || ui_fail "archive: $(archived)"
  drv no-box
  ui_close
}

# The station's adapter gone and back, and a reply with a wrong check byte.
case_station() {
  ui_sim --code A:111 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1 \
    DownDel REG_SZ 1
  ui_open
  ui_hide
  ui_until "the read" sim_is sleeps 1
  balloon $'1 Barcodes gelesen.\nDer Pen wurde gelöscht.'
  ui_sim_stop
  ui_until "the station missed" shows "Stylorix Control: Lesestation COM2 nicht erreichbar" tip
  expect "green" traylamp
  drv no-box

  # Back with the pen still in it: a look that could not open the port says
  # nothing about the pen, so it is only sent back to sleep. Taken out and
  # put back with new codes, it is read.
  ui_sim --code A:111 --pace full
  ui_until "a look" sim_is sleeps 1
  await_two_looks
  [ "$(ui_sim_state reads) $(ui_sim_state deletes)" = "0 0" ] ||
    ui_fail "read again: $(cat "$ui_work/sim.state")"
  ui_pen out
  ui_pen codes B:222 C:333
  ui_await_empty_look 2
  ui_pen in
  ui_until "the read" sim_is deletes 1
  balloon $'2 Barcodes gelesen.\nDer Pen wurde gelöscht.'
  [ "$(archived)" = 'PEN00042;0;65;111|PEN00042;0;66;222|PEN00042;0;67;333|' ] ||
    ui_fail "archive: $(archived)"

  # A reply that does not check: red, not cleared, and a pen left in is
  # not read again.
  ui_sim_stop
  ui_until "the station missed" shows "Stylorix Control: Lesestation COM2 nicht erreichbar" tip
  ui_sim --code D:444 --fault badcheck@codes --pace full --out
  ui_await_empty_look 2
  ui_pen in
  ui_until "the read" sim_is reads 1
  balloon $'Die Barcodes konnten nicht gelesen werden.\nDer Pen wurde nicht gelöscht.'
  expect "red" traylamp
  ui_until "two more looks" ui_sim_over sleeps 1
  [ "$(ui_sim_state reads) $(ui_sim_state deletes) $(ui_sim_state codes_left)" = "1 0 1" ] ||
    ui_fail "$(cat "$ui_work/sim.state")"
  expect "red" traylamp
  [ "$(archived)" = 'PEN00042;0;65;111|PEN00042;0;66;222|PEN00042;0;67;333|' ] ||
    ui_fail "archive: $(archived)"
  drv no-box
  ui_close
}

# One docking, one read, whoever read it: a pen left in the station is not
# read again once the window was shown and hidden again, also in the middle
# of the watch's read, nor after a "Download" before the window went back to
# the notification area. Put back empty, it is only sent back to sleep and
# the list stays as it was.
case_docked() {
  ui_sim --generate 100 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1
  ui_open
  ui_hide
  # Shown and hidden again as the watch reads (or just after).
  ui_until "the read" sim_is reads 1
  shown
  ui_hide
  ui_until "the read's end" sim_is sleeps 1
  # (Its balloon may have come and gone while the window was shown.)
  ui_until "the read's tip" shows "Stylorix Control: 100 Barcodes gelesen." tip
  await_two_looks
  [ "$(ui_sim_state reads)" = 1 ] || ui_fail "read again: $(cat "$ui_work/sim.state")"

  # Shown and hidden again with the pen in the station.
  shown
  ui_hide
  await_two_looks
  [ "$(ui_sim_state reads)" = 1 ] || ui_fail "read again: $(cat "$ui_work/sim.state")"

  # Read with "Download", then minimised to the notification area.
  shown
  ui_until "the port free" ui_port_free
  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 100 Codes im Pen.\nOK' 120000
  ui_hide
  await_two_looks
  [ "$(ui_sim_state reads)" = 2 ] || ui_fail "read again: $(cat "$ui_work/sim.state")"
  [ "$(archived | tr '|' '\n' | grep -c .)" = 200 ] || ui_fail "archived: $(archived | head -c 300)"

  # Taken out, emptied and put back: nothing to list or archive.
  local rows
  rows=$(drv rows ListView1 | md5sum)
  ui_pen out
  ui_pen codes
  ui_await_empty_look 2
  ui_pen in
  ui_until "the look at the empty pen" sim_is reads 3
  balloon 'Der Pen ist leer.'
  expect "Stylorix Control: Der Pen ist leer." tip
  expect "green" traylamp
  [ "$(drv rows ListView1 | md5sum)" = "$rows" ] || ui_fail "the list changed"
  [ "$(archived | tr '|' '\n' | grep -c .)" = 200 ] || ui_fail "archived: $(archived | head -c 300)"
  drv no-box
  ui_close
}

# A pen whose answer to a look is slow (its first bytes, then a pause, the
# rest at the line's pace, complete some 0.55 s after the frame): the reply
# that has begun is waited for, and the pen is read at once.
case_slow() {
  ui_sim --code A:111 --fault split@wake --pause 460 --pace real
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1
  ui_open
  ui_hide
  ui_until "the read" sim_is reads 1
  balloon '1 Barcodes gelesen.'
  await_two_looks
  [ "$(ui_sim_state reads)" = 1 ] || ui_fail "read again: $(cat "$ui_work/sim.state")"
  drv no-box
  ui_close
}

# What fails after the codes were read is a failure: an archive that cannot
# be written, a delete the pen does not confirm. The icon turns red and its
# tip names what failed, until a good read.
case_failures() {
  echo "in the way" >"$ui_local_dir/Stylorix"
  ui_sim --code A:111 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1 \
    DownDel REG_SZ 1
  ui_open
  ui_hide
  ui_until "the read" sim_is sleeps 1
  ui_until "the red icon" shows red traylamp
  expect "Stylorix Control: Barcodes nicht im Archiv gesichert" tip
  [ "$(ui_sim_state codes_left) $(ui_sim_state deletes)" = "1 0" ] || ui_fail "cleared"
  rm -f "$ui_local_dir/Stylorix"

  ui_sim_stop
  ui_sim --code B:222 --fault nak@delete --pace full --out
  ui_await_empty_look 2
  ui_pen in
  ui_until "the delete" sim_is deletes 1
  balloon $'1 Barcodes gelesen.\nDer Pen hat das Löschen nicht bestätigt.'
  expect "Stylorix Control: Pen hat das Löschen nicht bestätigt" tip
  expect "red" traylamp

  ui_sim_stop
  ui_sim --code C:333 --pace full --out
  ui_await_empty_look 2
  ui_pen in
  ui_until "the read" sim_is sleeps 1
  balloon $'1 Barcodes gelesen.\nDer Pen wurde gelöscht.'
  expect "Stylorix Control: 1 Barcodes gelesen." tip
  expect "green" traylamp
  drv no-box
  ui_close
}

# The shared folder out of reach while the watch reads: the pen is read,
# archived and cleared all the same, the codes wait, and the tip and the page
# "Weitergabe" say so. Back again: the next read takes them along.
case_folder() {
  local shared=$work/shared folder month
  folder=$(winepath -w "$shared" 2>/dev/null)
  ui_sim --code A:111 --code B:222 --pace full --out
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1 \
    DownDel REG_SZ 1 ArchivOrdner REG_SZ "$folder"
  ui_open
  ui_hide
  ui_pen in
  ui_until "the read" sim_is deletes 1
  balloon $'2 Barcodes gelesen.\nDer Pen wurde gelöscht.'
  # The number and the system's reason first: the tip holds 63 characters.
  ui_until "the folder's state in the tip" tip_starts '2 Barcodes warten auf den Ordner ('
  [ "$(drv text LArchivState)" = "$(drv tip | head -1)" ] ||
    ui_fail "the tip [$(drv tip)] is not the page's [$(drv text LArchivState)]"
  expect "green" traylamp
  [ ! -e "$shared" ] || ui_fail "the folder was made"
  drv no-box

  mkdir -p "$shared"
  ui_pen out
  ui_pen codes C:333
  ui_await_empty_look 2
  ui_pen in
  ui_until "the second read" sim_is deletes 2
  ui_until "all forwarded" shows $'Stylorix Control: 1 Barcodes gelesen.\nalles übertragen' tip
  month=$(basename "$(ls "$archive"/*.csv)")
  cmp -s "$archive/$month" "$shared/$month" || ui_fail "shared: $(od -c "$shared/$month" | head)"
  [ "$(wc -l <"$shared/$month")" = 3 ] || ui_fail "shared: $(cat "$shared/$month")"

  shown
  expect "alles übertragen" text LArchivState
  ui_close
}

# Windows ends the session while a forward waits for a share that does not
# answer: another program holds the lock of the shared month's file, so the
# forward's append waits in its file call as on a share gone silent. The
# process ends after the window's short wait, a start right after it opens
# the window, and the lines reach the folder once the share answers.
case_dead_share() {
  local shared=$work/shared folder month=2026-11.csv begun ms holder
  folder=$(winepath -w "$shared" 2>/dev/null)
  mkdir -p "$archive" "$shared"
  printf '2026-11-02 08:00:00;PEN0042;3;65;111\r\n2026-11-02 08:00:01;PEN0042;3;66;222\r\n' \
    >"$archive/$month"
  touch "$work/hold"
  wine "$DRIVER" hold-lock "$(winepath -w "$shared/$month")" "$(winepath -w "$work/hold")" \
    >"$work/held" 2>&1 &
  holder=$!
  ui_until "the share's lock" grep -qs held "$work/held"
  settings ArchivOrdner REG_SZ "$folder"
  local forward_lock
  forward_lock=$(winepath -w "$archive/Weitergabe.lock")

  # Posts the message and says how long the process took to end.
  gone_after() {
    local label=$1 begun ms
    shift
    begun=$(date +%s%N)
    drv post "$@"
    UI_UNTIL=20 ui_until "the process's end" no_program
    ms=$((($(date +%s%N) - begun) / 1000000))
    echo "$label: process gone after $ms ms"
    wait "$ui_pid" || true
  }

  ui_open
  # The start's forward of what waited, held up at the share.
  ui_until "the forward at the share" shows held lock-state "$forward_lock"
  expect "1" send $WM_QUERYENDSESSION 0 0
  # The bound only catches a process that waits for the share.
  gone_after "session end with a forward held up by the share" $WM_ENDSESSION 1 0
  [ ! -s "$shared/$month" ] || ui_fail "lines went past the share's lock"

  # A start right after it opens its window; its own forward is held up as
  # well, and a close does not wait for it either.
  ui_open
  ui_until "the forward at the share" shows held lock-state "$forward_lock"
  gone_after "close with a forward held up by the share" $WM_CLOSE 0 0

  # The share answers again: the next start's forward sends the lines.
  rm "$work/hold"
  wait "$holder" || ui_fail "the lock holder: $(cat "$work/held")"
  ui_open
  ui_until "the lines in the folder" same_file "$archive/$month" "$shared/$month"
  ui_until "all forwarded" shows "alles übertragen" text LArchivState
  # For comparison: the same close with nothing held up.
  gone_after "close with nothing held up" $WM_CLOSE 0 0
}

"case_${ui_case//-/_}"
echo "PASS [$ui_case]"
