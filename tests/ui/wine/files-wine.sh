#!/usr/bin/env bash
# The real Stylorix.exe under Wine with what it writes and reads beside the
# pen: the download archive, code files and parameter files, worked from
# outside by the project's own driver against the pen simulator.
#   files-wine.sh CASE
# Environment as download-wine.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ui_need_display "$@"
ui_case=$1
ui_wine_up
ui_dpi 96

work=$(mktemp -d "${TMPDIR:-/tmp}/stylorix-files.XXXXXX")
# The user's local application data, as Windows names it and on this side.
local_win=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
local_dir=$(winepath -u "$local_win" 2>/dev/null)
[ -d "$local_dir" ] || ui_fail "no local application data: [$local_win]"
archive=$local_dir/Stylorix/Archiv
# Whatever a case leaves in the way of the archive goes with it.
trap 'rm -rf "$work" "$local_dir/Stylorix"; ui_wine_down' EXIT
rm -rf "$local_dir/Stylorix"

sim_state() { grep "^$1=" "$ui_work/sim.state" | cut -d= -f2; }
win() { winepath -w "$1" 2>/dev/null; }

# The box that ends an exchange or a command; what follows it is through
# when this returns.
expect_box() {
  local got
  got=$(drv box 30000) || ui_fail "no box"
  [ "$got" = "$1" ] || ui_fail "box: wanted [$1], got [$got]"
  drv press OK
  ui_sync
}

# A file holds exactly the bytes that printf makes of the other arguments.
holds_bytes() {
  local file=$1
  shift
  printf "$@" >"$work/wanted"
  cmp -s "$work/wanted" "$file" || ui_fail "$file: $(od -c "$file" | head -20)"
}

# The process of Wine's explorer that shows the folder (Windows' path), in
# this prefix: the folder has the same name in every prefix.
shown_by_explorer() {
  local pid args
  while read -r pid args; do
    [[ $args == *'\explorer.exe '"$1" ]] || continue
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    echo "$pid" && return
  done < <(ps -eo pid=,args=)
  return 1
}

# Every download that read codes appends them to the month's file before the
# pen is cleared; a NUL in a code is shown as its symbol, and kept as a byte
# in the files. "Archiv..." opens the folder, made first for a new user.
case_archive() {
  ui_sim --code A:123 --code-hex B:410042 --uploads 5 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 DownDel REG_SZ 1
  ui_open
  expect "1" checked CheckBArchiv

  # The shell hands a folder to Wine's explorer, a new process: bounded by
  # its start on a busy machine.
  drv click BArchiv
  local explorer
  for _ in $(seq 300); do
    explorer=$(shown_by_explorer "$local_win\Stylorix\Archiv") && break
    sleep 0.1
  done
  [ -n "$explorer" ] || ui_fail "the folder was not opened"
  [ -d "$archive" ] || ui_fail "no folder $archive"
  kill "$explorer"

  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 2 Codes im Pen.\nOK'
  [ "$(sim_state codes_left)" = 0 ] || ui_fail "the pen was not cleared"
  local file stamp
  file=$(ls "$archive")
  stamp=$(head -c 19 "$archive/$file")
  [[ $stamp =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || ui_fail "stamp [$stamp]"
  [ "$file" = "${stamp:0:7}.csv" ] || ui_fail "archive files: $file"
  file=$archive/$file
  holds_bytes "$file" '%s;PEN00042;5;65;123\r\n%s;PEN00042;5;66;A\0B\r\n' "$stamp" "$stamp"

  [ "$(drv rows ListView1 | cut -d'|' -f1)" = $'123\nA␀B' ] || ui_fail "rows: $(drv rows ListView1)"
  drv click BClip
  expect_box $'Stylorix Control\nDie Barcodes wurden in die Zwischenablage kopiert.\nOK'
  expect $'65;123\\r\n66;A␀B\\r' clipboard
  drv post $WM_COMMAND BSave 0
  drv savefile "$(win "$work")\\codes.csv"
  expect_box $'Stylorix Control\nBarcodes gespeichert.\nOK'
  holds_bytes "$work/codes.csv" '65;123\r\n66;A\0B\r\n'

  # The next download goes behind the first.
  ui_sim_stop
  ui_sim --code C:X --uploads 9 --pace full
  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 1 Codes im Pen.\nOK'
  local next
  next=$(sed -n 3p "$file" | head -c 19)
  holds_bytes "$file" '%s;PEN00042;5;65;123\r\n%s;PEN00042;5;66;A\0B\r\n%s;PEN00042;9;67;X\r\n' \
    "$stamp" "$stamp" "$next"
  ui_close
}

# An archive that cannot be written keeps the codes in the pen, and says why;
# without the archive the pen is cleared as before.
case_archive_fails() {
  echo "in the way" >"$local_dir/Stylorix"
  ui_sim --code A:123 --code B:456 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 DownDel REG_SZ 1
  ui_open
  drv click BDownload
  local got
  got=$(drv box 30000) || ui_fail "no box"
  local head=$'Warnung\nDownload erfolgt, 2 Codes im Pen.\rDie Barcodes konnten nicht im Archiv gesichert werden ('"$local_win\\Stylorix\\Archiv\\"
  local tail=$').\rDer Pen wurde nicht gelöscht: die Barcodes sind nicht im Archiv.\nOK'
  [[ $got == "$head"[0-9][0-9][0-9][0-9]-[0-9][0-9].csv:\ ?*"$tail" ]] || ui_fail "box: [$got]"
  drv press OK
  ui_sync
  [ "$(sim_state codes_left)" = 2 ] || ui_fail "the pen was cleared"
  [ "$(sim_state deletes)" = 0 ] || ui_fail "a delete was sent"
  [ "$(drv rows ListView1 | cut -d'|' -f1)" = $'123\n456' ] || ui_fail "rows: $(drv rows ListView1)"

  drv click CheckBArchiv
  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 2 Codes im Pen.\nOK'
  [ "$(sim_state codes_left)" = 0 ] || ui_fail "the pen was not cleared"
  ui_close
  [ "$(stored Archiv)" = 0 ] || ui_fail "Archiv stored as $(stored Archiv)"
  [ -f "$local_dir/Stylorix" ] || ui_fail "the file in the way was touched"
}

# "Verlauf" finds an earlier read: a line archived days ago and today's
# download of the same code, newest first, with the count of all; the
# mnemonic of "Suchen" and Enter in the search field both search.
case_history() {
  local earlier file today rows
  earlier=$(date -d '-3 days' '+%Y-%m-%d 10:11:12')
  mkdir -p "$archive"
  printf '%s;PEN00007;2;65;40012345\r\nnot an archive line\r\n' "$earlier" \
    >"$archive/${earlier:0:7}.csv"
  ui_sim --code A:40012345 --code B:999 --uploads 5 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 DownDel REG_SZ 1
  ui_open
  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 2 Codes im Pen.\nOK'
  file=$archive/$(date '+%Y-%m').csv
  today=$(grep -a ';40012345' "$file" | tail -n 1 | head -c 19)
  [ -n "$today" ] && [ "$today" != "$earlier" ] || ui_fail "archive: $(od -c "$file" | head)"

  drv tab PageControl1 2 >/dev/null
  expect $'Einstellungen\nBarcodes\n*Verlauf\nParameter\nWeitergabe\nÜber...' tabs PageControl1
  drv settext EVerlaufSuche "0123"
  drv keys alt+h
  status_is() { [ "$(drv status 0)" = "$1" ]; }
  ui_until "the search" status_is "2 Treffer; 1 Zeile ohne Archiv-Format übersprungen"
  shown() { echo "${1:8:2}.${1:5:2}.${1:0:4}${1:10}"; }
  local typ="UPC-A, UPC-E, UPC-E1, EAN-8, EAN-13"
  rows=$(drv rows ListVerlauf)
  [ "$rows" = "$(shown "$today")|PEN00042|$typ|40012345"$'\n'"$(shown "$earlier")|PEN00007|$typ|40012345" ] ||
    ui_fail "rows: [$rows]"

  drv keys shift+tab # from "Suchen" back over the dates
  drv keys shift+tab
  drv keys shift+tab
  expect "EVerlaufSuche" focus
  drv settext EVerlaufSuche "99"
  drv keys return
  ui_until "the second search" status_is "1 Treffer; 1 Zeile ohne Archiv-Format übersprungen"
  [ "$(drv rows ListVerlauf | cut -d'|' -f4)" = "999" ] || ui_fail "rows: $(drv rows ListVerlauf)"
  ui_close
}

# "Laden" fills the list from an export file in its own layout (whatever the
# boxes say), with quoted codes and as Notepad saves it, or from an archive,
# at most 200 codes: an export's first, an archive's newest. A file that
# fits no layout leaves the list as it was.
case_load() {
  settings ExpFormat REG_DWORD 1
  printf '1;65;123\r\n2;66;x;y\r\n' >"$work/export.csv"
  local n
  for n in $(seq 201); do printf '%d;65;E%d\r\n' "$n" "$n"; done >"$work/export201.csv"
  for n in $(seq 201); do printf '2026-01-02 03:04:05;PEN00042;7;66;A%d\r\n' "$n"; done >"$work/archive201.csv"
  printf '\xEF\xBB\xBF65;Gr\xC3\xBC\xC3\x9F\r\n66;"A""B"\r\n' >"$work/notepad.csv"
  printf '1;65;123\r\n%0300d\r\n' 0 >"$work/bad.csv"
  ui_open
  drv tab PageControl1 0 >/dev/null

  drv post $WM_COMMAND BLoad 0
  expect "$(win "$(dirname "$PROGRAM")")"$'\nTextdatei (*.csv)' filedialog
  drv openfile "$(win "$work")\\export.csv"
  drv no-box
  expect $'123|0x41|UPC-A, UPC-E, UPC-E1, EAN-8, EAN-13|OK|||\nx;y|0x42|Code 39, Code 32|OK|||' rows ListView1
  expect $'Einstellungen\n*Barcodes\nVerlauf\nParameter\nWeitergabe\nÜber...' tabs PageControl1
  drv post $WM_COMMAND BLoad 0
  drv openfile "$(win "$work")\\notepad.csv"
  drv no-box
  expect $'Grüß|0x41|UPC-A, UPC-E, UPC-E1, EAN-8, EAN-13|OK|||\nA"B|0x42|Code 39, Code 32|OK|||' rows ListView1

  # name, box, first and last row's code
  local name box first last rows
  while IFS='|' read -r name box first last; do
    drv post $WM_COMMAND BLoad 0
    drv openfile "$(win "$work")\\$name"
    expect_box "Stylorix Control"$'\n'"$box"$'\nOK'
    rows=$(drv rows ListView1 | cut -d'|' -f1)
    [ "$(wc -l <<<"$rows")" = 200 ] || ui_fail "$name: $(wc -l <<<"$rows") rows"
    [ "$(head -1 <<<"$rows") $(tail -1 <<<"$rows")" = "$first $last" ] ||
      ui_fail "$name: rows from $(head -1 <<<"$rows") to $(tail -1 <<<"$rows")"
  done <<'FILES'
export201.csv|Die ersten 200 Barcodes wurden geladen, 1 weitere ausgelassen.|E1|E200
archive201.csv|Die neuesten 200 Barcodes wurden geladen, 1 weitere ausgelassen.|A2|A201
FILES

  drv post $WM_COMMAND BLoad 0
  drv openfile "$(win "$work")\\bad.csv"
  expect_box "Fehler"$'\n'"Die Datei \"$(win "$work")\\bad.csv\" passt nicht:"$'\r'"Zeile 2: $(printf '%060d' 0)..."$'\nOK'
  [ "$(drv rows ListView1 | head -1 | cut -d'|' -f1)" = A2 ] || ui_fail "the list changed"
  ui_close
}

# The parameter page of the simulator below (its parameters are pensim's
# own but for the loudness), as "Speichern" writes it.
params_text() {
  printf 'Protokoll-Version: 0x31\r\nStatus: 0x00\r\nFirmware-Version: FW-2.1.0\r\n'
  printf 'Geräte-ID: PEN00042\r\nUploads: 4\r\nCodes im Speicher: 1\r\n'
  printf 'User Data: 55 53 45 52 00 00 00 01\r\nLautstärke: 2\r\nParameter:\r\n'
  local n v
  for n in $(seq 30); do
    case $n in
      1) v='05 01 01 02 03 04' ;;
      2) v='02 02 02' ;;
      3) v='09 03 53 54 59 4C 4F 52 49 58' ;;
      6) v='03 06 A0 0B' ;;
      23) v='09 17 50 45 4E 2D 44 45 4D 4F' ;;
      *) v=$(printf '02 %02X 00' "$n") ;;
    esac
    printf '0x%02X : %s\r\n' "$n" "$v"
  done
}

# With "Parameter" chosen, "Speichern" and "in Zwischenabl." give the page as
# text, and "Laden" reads such a text back into the page.
case_params() {
  ui_sim --code A:1 --uploads 4 --firmware FW-2.1.0 --param 2=02 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2
  ui_open
  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 1 Codes im Pen.\nOK'
  drv click RadioBHeader
  drv post $WM_COMMAND BSave 0
  expect "$(win "$(dirname "$PROGRAM")")"$'\nTextdatei (*.txt)' filedialog
  drv savefile "$(win "$work")\\params.txt"
  expect_box $'Stylorix Control\nParameter gespeichert.\nOK'
  # The file begins with the byte order mark; the clipboard's text has none.
  { printf '\xEF\xBB\xBF'; params_text; } >"$work/wanted"
  cmp -s "$work/wanted" "$work/params.txt" || ui_fail "file: $(diff "$work/wanted" "$work/params.txt" | cat -A)"
  drv click BClip
  expect_box $'Stylorix Control\nDie Parameter wurden in die Zwischenablage kopiert.\nOK'
  expect "$(params_text | sed 's/\r$/\\r/')" clipboard
  ui_close

  sed -e 's/PEN00042/PEN00099/' -e 's/Lautstärke: 2/Lautstärke: 1/' "$work/params.txt" >"$work/changed.txt"
  ui_open
  drv click RadioBHeader
  drv post $WM_COMMAND BLoad 0
  expect "$(win "$(dirname "$PROGRAM")")"$'\nTextdatei (*.txt)' filedialog
  drv openfile "$(win "$work")\\changed.txt"
  drv no-box
  expect $'Einstellungen\nBarcodes\nVerlauf\n*Parameter\nWeitergabe\nÜber...' tabs PageControl1
  local id want
  while IFS='=' read -r id want; do
    expect "$want" text "$id"
  done <<'PAGE'
LPProto=0x31
LPStatus=0x00
LPFirmware=FW-2.1.0
LPDevID=PEN00099
LPUploads=4
LPCodes=1
EPUserData=55 53 45 52 00 00 00 01
PAGE
  expect "1" position TrackBLoud
  local list
  list=$(params_text | sed -n '/^Parameter:/,$p')
  expect "${list%$'\r'}" text Memo2

  # A file that does not fit leaves the page as it was.
  printf 'Parameter:\r\nfoo\r\n' >"$work/bad.txt"
  drv post $WM_COMMAND BLoad 0
  drv openfile "$(win "$work")\\bad.txt"
  expect_box "Fehler"$'\n'"Die Datei \"$(win "$work")\\bad.txt\" passt nicht:"$'\r'"Zeile 2: foo"$'\nOK'
  expect "PEN00099" text LPDevID
  ui_close
}

# "gleiche Codes zusammenfassen" in the real window: each distinct code once
# with its count; the clipboard and the file carry the counts under a line
# naming the columns, and "Laden" takes them back. The box is stored.
case_count() {
  ui_sim --code A:123 --code B:456 --code A:123 --code B:123 --code A:123 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 DownDel REG_SZ 1
  ui_open
  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 5 Codes im Pen.\nOK'
  drv tab PageControl1 1 >/dev/null
  [ -z "$(drv rows ListView1 | cut -d'|' -f6 | tr -d '\n')" ] || ui_fail "counts: $(drv rows ListView1)"
  drv click CheckBZusammen
  local counted=$'123|0x41|3\n456|0x42|1\n123|0x42|1'
  [ "$(drv rows ListView1 | cut -d'|' -f1,2,6)" = "$counted" ] || ui_fail "rows: $(drv rows ListView1)"
  drv click BClip
  expect_box $'Stylorix Control\nDie Barcodes wurden in die Zwischenablage kopiert.\nOK'
  expect $'"Anzahl";"Typ";"Code"\\r\n3;65;123\\r\n1;66;456\\r\n1;66;123\\r' clipboard
  drv post $WM_COMMAND BSave 0
  drv savefile "$(win "$work")\\counted.csv"
  expect_box $'Stylorix Control\nBarcodes gespeichert.\nOK'
  holds_bytes "$work/counted.csv" '"Anzahl";"Typ";"Code"\r\n3;65;123\r\n1;66;456\r\n1;66;123\r\n'

  drv post $WM_COMMAND BLoad 0
  drv openfile "$(win "$work")\\counted.csv"
  ui_sync
  [ "$(drv rows ListView1 | cut -d'|' -f1,2,6)" = "$counted" ] || ui_fail "loaded: $(drv rows ListView1)"
  ui_close
  [ "$(stored Zusammenfassen)" = 1 ] || ui_fail "Zusammenfassen stored as $(stored Zusammenfassen)"
}

# "zuletzt gelesen": the second download shows when the first read a code,
# in the row's own colour beside the green of the odd rows, and the status
# bar counts them.
case_read_before() {
  ui_sim --code A:123 --code B:456 --pace full
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 DownDel REG_SZ 1
  ui_open
  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 2 Codes im Pen.\nOK'
  [ -z "$(drv rows ListView1 | cut -d'|' -f7 | tr -d '\n')" ] || ui_fail "rows: $(drv rows ListView1)"
  expect "2 Codes, 0 davon schon früher gelesen" status 2

  ui_sim_stop
  ui_sim --code C:789 --code A:123 --pace full
  drv click BDownload
  expect_box $'Stylorix Control\nDownload erfolgt, 2 Codes im Pen.\nOK'
  local stamp
  stamp=$(head -c 19 "$archive/$(ls "$archive")")
  local shown="${stamp:8:2}.${stamp:5:2}.${stamp:0:4} ${stamp:11:5}"
  [ "$(drv rows ListView1 | cut -d'|' -f1,7)" = $'789|\n123|'"$shown" ] ||
    ui_fail "rows: $(drv rows ListView1), first read $stamp"
  expect "2 Codes, 1 davon schon früher gelesen" status 2
  drv tab PageControl1 1 >/dev/null
  expect "255 255 255" rowcolour ListView1 0
  expect "255 222 173" rowcolour ListView1 1
  ui_close
}

"case_${ui_case//-/_}"
echo "PASS [$ui_case]"
