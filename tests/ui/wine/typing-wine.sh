#!/usr/bin/env bash
# "Tastatureingabe" under Wine: the real Stylorix.exe types codes read from
# the pen simulator into a small program of the project's own (an edit
# control that records what it received, tests/ui/TypeTarget.cpp).
#   typing-wine.sh CASE
# Environment as download-wine.sh, with TARGET (typetarget.exe).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ui_need_display "$@"
ui_case=$1
ui_wine_up
ui_dpi 96

work=$(mktemp -d "${TMPDIR:-/tmp}/stylorix-typing.XXXXXX")
trap 'ui_target_stop; rm -rf "$work"; ui_wine_down' EXIT

# The target in front, recording into $work/typed (STEAL-AFTER optional).
target() { ui_target "$work/typed" "$@"; }
typed_is() { [ "$(cat "$work/typed")" = "$1" ]; }
# What the target received, once it is what was wanted.
expect_typed() {
  UI_UNTIL=${2:-60} ui_until "[$1] typed" typed_is "$1" ||
    ui_fail "typed: wanted [$1], got [$(cat "$work/typed")]"
}

# The window shown with the codes read by "Download".
downloaded() {
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 "$@"
  ui_open
  drv click BDownload
  drv box 60000 >/dev/null || ui_fail "no box after the download"
  drv press OK
  ui_sync
}

# Back from the target to the window, as a user clicks it.
to_window() {
  drv post $WM_APP_ACTIVATE 0 0
  ui_sync
}

# Hidden with the watch on: a pen put in is read and typed into the target.
case_watch() {
  ui_sim --code A:4006381333931 --code E:96385074 --pace full --out
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1 \
    Tastatur REG_SZ 1
  ui_open
  ui_hide
  target
  ui_pen in
  expect_typed "4006381333931{ENTER}96385074{ENTER}"
  balloon $'2 Barcodes gelesen.\n2 Barcodes eingetippt.'
  ui_target_stop
  # Nothing of another program in front: not typed, and the balloon says so.
  ui_pen out
  ui_await_empty_look 2
  ui_pen codes A:111
  ui_pen in
  balloon $'1 Barcodes gelesen.\nDie Barcodes wurden nicht eingetippt: kein anderes Programm im Vordergrund.'
  ui_close
}

# "Eintippen" types the selected rows into the program that was in front
# before; Ctrl+T in the list does the same.
case_eintippen() {
  ui_sim --code A:4006381333931 --code E:96385074 --code C:STYLORIX-42 --pace full
  downloaded TastaturVorlage REG_SZ '%s{TAB}'
  target
  to_window
  drv clickrow ListView1 1
  drv click BEintippen
  expect_typed "96385074{TAB}"
  expect "1 Barcode eingetippt." status 0
  to_window
  drv clickrow ListView1 2
  drv keys ctrl+t
  expect_typed "96385074{TAB}STYLORIX-42{TAB}"
  drv no-box
  ui_close
}

# The foreground changes in the middle of typing: it stops at once, and
# nothing reaches the window now in front.
case_switch() {
  ui_sim --generate 6 --pace full
  # The pause gives the target time to take in each key before the next: it
  # steals the foreground when it has taken in 20, and the counts below hold
  # only while it keeps up with the keys sent (at 20 ms a key, a target
  # starved for a sixth of a second on a busy machine let a whole code more
  # through before the change).
  downloaded TastaturPause REG_DWORD 100
  target 20  # after 20 characters another window takes the foreground
  to_window
  drv click BEintippen
  expect_box $'Warnung\n1 Barcode eingetippt, 5 nicht: das Fenster im Vordergrund hat gewechselt.\nOK'
  # Up to the two the pause let go before the change was seen were on their
  # way already.
  local got
  got=$(cut -d' ' -f1 "$work/typed.time")
  [ "$got" -ge 20 ] && [ "$got" -le 22 ] || ui_fail "characters before the stop: $got"
  [ "$(cat "$work/typed.other.time" 2>/dev/null | cut -d' ' -f1)" = 0 ] ||
    ui_fail "typed into the other window: $(cat "$work/typed.other")"
  ui_close
}

# A CR and a TAB inside a code press no key: their pictures are typed, as
# the list shows them.
case_controls() {
  ui_sim --code-hex A:410D4209430A44 --pace full
  downloaded
  # Up to "Anzahl": an earlier case of the prefix may have read the code.
  [ "$(drv rows ListView1 | cut -d'|' -f1-6)" = "A␍B␉C␊D|0x41|UPC-A, UPC-E, UPC-E1, EAN-8, EAN-13|OK||" ] ||
    ui_fail "rows: $(drv rows ListView1)"
  target
  to_window
  drv click BEintippen
  expect_typed "A␍B␉C␊D{ENTER}"
  ui_close
}

# Ctrl held in the target while the watch types: no key arrives with it
# (Ctrl+Enter sends a mail), and the codes come once it is let go.
case_held() {
  ui_sim --code A:4006381333931 --code E:96385074 --pace full --out
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 TrayMin REG_SZ 1 TrayAuto REG_SZ 1 \
    Tastatur REG_SZ 1
  ui_open
  ui_hide
  TYPETARGET_HOLD_CTRL_MS=5000 target
  ui_pen in
  expect_typed "4006381333931{ENTER}96385074{ENTER}"
  # 17 is Ctrl itself.
  awk '$1 != 17 && $2 == 1 { bad = 1 } END { exit bad }' "$work/typed.keys" ||
    ui_fail "keys with Ctrl: $(tr '\n' ';' <"$work/typed.keys")"
  local first
  first=$(awk '$1 != 17 { print $4; exit }' "$work/typed.keys")
  [ "$first" -ge 5000 ] || ui_fail "typed while Ctrl was down: first key at $first ms"
  balloon $'2 Barcodes gelesen.\n2 Barcodes eingetippt.'
  ui_close
}

# Both pauses in the key messages' own times: TastaturPause between any two
# keys, and TastaturCodePause on top after each code's Enter.
case_pauses() {
  ui_sim --code A:4006381333931 --code E:96385074 --code C:STYLORIX-42 --pace full
  downloaded TastaturPause REG_DWORD 10 TastaturCodePause REG_DWORD 400
  target
  to_window
  drv click BEintippen
  expect_typed "4006381333931{ENTER}96385074{ENTER}STYLORIX-42{ENTER}"
  # The clock's tick may cut a gap short by one millisecond.
  awk 'NR > 1 { gap = $5 - t; want = (vk == 13 ? 409 : 9); if (gap < want) bad = bad " " vk ":" gap }
       { vk = $1; t = $5 } END { if (bad != "") { print bad; exit 1 } }' "$work/typed.keys" >"$work/gaps" ||
    ui_fail "gaps short of the pauses:$(cat "$work/gaps")"
  ui_close
}

# The layout's keys: letters as their virtual keys with Shift, digits
# without, and no Unicode packet (VK_PACKET, 231) for what the layout has.
case_layout() {
  ui_sim --code C:STYLORIX-42 --code E:96385074 --pace full
  downloaded TastaturTasten REG_SZ 1
  target
  to_window
  drv click BEintippen
  expect_typed "STYLORIX-42{ENTER}96385074{ENTER}"
  local keys
  keys=$(tr '\n' ';' <"$work/typed.keys")
  ! grep -q '^231 ' "$work/typed.keys" || ui_fail "Unicode packets: $keys"
  grep -q '^83 0 1 ' "$work/typed.keys" || ui_fail "no S with Shift: $keys"
  grep -q '^57 0 0 ' "$work/typed.keys" || ui_fail "no 9 without Shift: $keys"
  expect "2 Barcodes eingetippt." status 0
  ui_close
}

# A window kept always on top by another program: "Eintippen" still types
# where the user was last. (Under Wine the hook hears nothing, and the window
# order, passing over windows kept on top, decides.)
case_topmost() {
  ui_sim --code A:4006381333931 --pace full
  downloaded
  target
  TYPETARGET_TOPMOST=1 wine "$TARGET" "$(winepath -w "$work/top")" >/dev/null 2>&1 &
  local top=$!
  ui_until "the window on top" test -f "$work/top.time"
  sleep 0.5
  to_window
  drv click BEintippen
  expect_typed "4006381333931{ENTER}"
  [ "$(cut -d' ' -f1 "$work/top.time")" = 0 ] || ui_fail "typed into the window on top"
  kill "$top" 2>/dev/null || true
  ui_close
}

"case_$ui_case"
