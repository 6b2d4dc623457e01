#!/usr/bin/env bash
# Prints how long "Eintippen" takes to type 200 codes of 13 characters (each
# with its {ENTER}) into the project's own target program under Wine, at a
# pause of 0 and of 5 ms between characters: from the first character's
# arrival to the last's, as the target saw them, over RUNS runs (default 5),
# and checks that every character arrived in order. Not a test.
# The target receives in three ways (KINDS, default all three): a multi-line
# edit with a scroll bar ("scroll"), a single-line edit ("line") and a bare
# window that only records ("bare"): Wine's edit control takes its own time
# for each character, which the bare window shows apart from the delivery.
# For each, a reference: the same keystrokes sent by the target itself in one
# SendInput (as Unicode input, or as the layout's keys), the least any
# program's typing can take.
# Both ways of sending (MODES, default both): Unicode input ("unicode") and
# the keys of the keyboard layout ("layout", the check box "Tasten des
# Tastaturlayouts senden"); PAUSES (default "0 5") the pauses tried. At
# pause 0 the median span is held against the reference's, the two taking
# turns: within 1.05. "sent" is from the first key's message time to the
# last's, as the target saw them.
# Needs the windows preset's build.
set -euo pipefail
UI_PREFIX=${UI_PREFIX:-bench}
source "$(dirname "$0")/lib.sh"
ui_need_display "$@"
ui_case=typing-bench
ui_wine_up
ui_dpi 96
runs=${RUNS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/stylorix-typing-bench.XXXXXX")
trap 'ui_target_stop; rm -rf "$work"; ui_wine_down' EXIT

ui_sim --generate 200 --pace full
settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 30
ui_open
drv click BDownload
box=$(drv box 120000) || ui_fail "no box after the download"
drv press OK
ui_sync
# What must arrive: every row's code and an {ENTER}, in the list's order.
want=$(drv rows ListView1 | cut -d'|' -f1 | sed 's/$/{ENTER}/' | tr -d '\n')
[ "${#want}" = $((200 * 20)) ] ||
  ui_fail "the list holds no 200 codes of 13 characters (${#want}); the download said: $box"

status_is() { [ "$(timeout 60 wine "$DRIVER" status 0 2>/dev/null)" = "$1" ]; }
count_is() { [ "$(cut -d' ' -f1 "$work/typed.time" 2>/dev/null)" = "$1" ]; }

span_of() { read -r _ first last <"$work/typed.time" && echo $((last - first)); }
# From the first key's message time to the last's: when they were sent.
sent_of() { awk 'NR == 1 { first = $5 } { last = $5 } END { print last - first }' "$work/typed.keys"; }
# "min A ms, median B ms, max C ms" of the spans given.
figures() {
  local min med max
  read -r min med max < <(ui_stats "$@")
  echo "min $min ms, median $med ms, max $max ms"
}
# The target typing to itself in one SendInput.
reference_run() {
  ui_target "$work/typed" -1 "$kind" 200 "$([ "$mode" = layout ] && echo keys || echo text)"
  UI_UNTIL=120 ui_until "200 codes typed by the target itself" count_is 2800
  sleep 0.2
  ref_spans+=($(span_of))
  ref_sent+=($(sent_of))
  ui_target_stop
}
# "Eintippen" at the pause set.
program_run() {
  ui_target "$work/typed" -1 "$kind"
  drv post $WM_APP_ACTIVATE 0 0
  ui_sync
  drv click BEintippen
  # The status only once all arrived: a driver started while the keys come
  # in would take the receiver's time.
  UI_UNTIL=120 ui_until "200 codes typed" count_is 2800
  UI_UNTIL=120 ui_until "200 codes sent" status_is "200 Barcodes eingetippt."
  sleep 0.2
  [ "$(cat "$work/typed")" = "$want" ] || ui_fail "$mode, pause $pause: what arrived differs"
  spans+=($(span_of))
  sent+=($(sent_of))
  ui_target_stop
}
for kind in ${KINDS:-scroll line bare}; do
  for mode in ${MODES:-unicode layout}; do
    want_checked=0
    [ "$mode" = layout ] && want_checked=1
    [ "$(drv checked CheckBTastTasten)" = "$want_checked" ] || drv click CheckBTastTasten
    for pause in ${PAUSES:-0 5}; do
      drv settext SpinETastPause "$pause"
      spans=() sent=() ref_spans=() ref_sent=()
      # At pause 0 the reference and the program take turns, so that a
      # machine growing busier or quieter weighs on both alike.
      for _ in $(seq "$runs"); do
        [ "$pause" != 0 ] || reference_run
        program_run
      done
      [ "$pause" != 0 ] ||
        echo "$kind, $mode, reference (the target's own SendInput):" \
          "$(figures "${ref_spans[@]}"); sent in $(printf '%s ' "${ref_sent[@]}")ms"
      echo "$kind, $mode, pause $pause ms: 200 codes x 13 characters + ENTER, first to last" \
        "character: $(figures "${spans[@]}") ($runs runs, all in order);" \
        "sent in $(printf '%s ' "${sent[@]}")ms (first to last key's message time)"
      if [ "$pause" = 0 ]; then
        median=$(ui_stats "${spans[@]}" | cut -d' ' -f2)
        reference=$(ui_stats "${ref_spans[@]}" | cut -d' ' -f2)
        awk -v m="$median" -v r="$reference" -v k="$kind" -v o="$mode" 'BEGIN {
          q = r > 0 ? m / r : 0
          printf "%s, %s, pause 0: %.3f of the reference (%s)\n", k, o, q,
                 q <= 1.05 ? "within 1.05" : "NOT within 1.05" }'
      fi
    done
  done
done
ui_close
