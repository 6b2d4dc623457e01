#!/usr/bin/env bash
# A soak of the watch: the real Stylorix.exe under Wine, hidden in the
# notification area with the automatic download and "automatisch löschen",
# watching the pen simulator at the station's real pace. Each docking gives
# the pen fresh codes that carry the docking's number (now and then more
# than the list holds) and one random fault; a faulted docking is followed,
# as a user would, by taking the pen out and putting it back (the fault then
# gone) until it is read, a few times at most. Now and then the pen is left
# in for a look, or the window shown and hidden again over it.
#
# At the end it holds the simulator's log of what every delete took out of
# the pen (whether its reply arrived or not) against the archive:
#   lost        codes a delete removed that are not in the archive
#   duplicated  dockings archived more than once although the read that first
#               archived them also cleared the pen
# and prints the dockings, the faults by kind, reads, deletes and the time.
# Exit 1 when anything was lost or wrongly duplicated (or the watch hung).
#   tests/ui/wine/watch-soak.sh [DOCKINGS [SEED]]   (default 100, a new seed)
# Environment: SOAK_TRIES (3) caps the retries of a docking; SOAK_LOG names a
# file for a line a docking and one an attempt (with the icon's tip after it);
# UI_PREFIX as for the benches.
# SOAK_TYPE=1 has the watch type what it reads into the project's target
# program, kept in front, and waits after each attempt until every archived
# code has arrived there; at the end what arrived must be the archive's
# codes, each as often and in the same order. SOAK_TYPE=keys does the same
# with the keys of the keyboard layout ("Tasten des Tastaturlayouts senden").
# SOAK_FOLDER=1 forwards to a shared folder that now and then is gone or is a
# file (not writable) for a docking or more; at the end, with the folder
# back, it must come to hold the archive's lines, none lost.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ui_need_display "$@"
dockings=${1:-100}
seed=${2:-$((($(date +%s%N) / 1000) % 32768))}
tries=${SOAK_TRIES:-3}
ui_case=soak
ui_wine_up
ui_dpi 96
ui_local_data
archive=$ui_local_dir/Stylorix/Archiv
work=$(mktemp -d "${TMPDIR:-/tmp}/stylorix-soak.XXXXXX")
trap 'summary || true; ui_target_stop; rm -rf "$work" "$ui_local_dir/Stylorix"; ui_wine_down' EXIT
rm -rf "$ui_local_dir/Stylorix"
typing=${SOAK_TYPE:-} sharing=${SOAK_FOLDER:-}
log=${SOAK_LOG:-/dev/null}
: >"$log"

echo "soak: $dockings dockings, seed $seed (repeat: $0 $dockings $seed)"
RANDOM=$seed

# A docking's fault, drawn with no fault about a quarter of the time:
# KIND@CMD as the simulator's control takes it.
kinds=(none none none
  pullout@codes   # taken out while the codes come
  pullout@params  # taken out while the parameters come: archived, not cleared
  badcheck@codes nak@codes garbage@codes silence@codes
  silence@delete  # the pen clears, its confirmation is lost
  pullout@delete  # the pen clears and is taken out while it confirms
  silence@params
  badcheck@wake garbage@wake)
declare -A faults=()
for k in "${kinds[@]}"; do faults[$k]=0; done

st() { ui_sim_state "$1"; }
# Archive lines "SYM;CODE", and the simulator's deleted codes alike.
archived_codes() { cat "$archive"/*.csv 2>/dev/null | cut -d';' -f4- | tr -d '\r' || true; }
deleted_codes() { cut -d';' -f2- "$work/deleted" 2>/dev/null || true; }
# What the target received, a code a line, and whether all archived arrived.
typed_codes() { sed 's/{ENTER}/\n/g' "$work/typed" 2>/dev/null | sed '/^$/d' || true; }
all_typed() { [ "$(typed_codes | wc -l)" -ge "$(archived_codes | wc -l)" ]; }
# A docking's codes end in ";Dnnnn-ccc".
of_docking() { grep -c ";$(printf 'D%04d' "$1")-" || true; }

# One attempt: the pen put in, until the look that it answered and whatever
# that look read have ended (the port let go). A look that did not read an
# answering pen, without a fault to explain it, is counted as missed and the
# next look is waited for.
attempts=0 missed=0
attempt() {
  local w r f looks=0
  w=$(st wakeups) r=$(st reads) f=$(st faulted)
  attempts=$((attempts + 1))
  ui_pen in
  while :; do
    ui_until "a look at the pen (docking $d)" ui_sim_over wakeups "$w"
    ui_until "the end of the look (docking $d)" ui_port_free
    if ui_sim_over reads "$r" || ui_sim_over faulted "$f"; then break; fi
    missed=$((missed + 1)) looks=$((looks + 1))
    [ $looks -lt 5 ] || break
    w=$(st wakeups)
  done
  [ -z "$typing" ] || UI_UNTIL=180 ui_until "the archived codes typed (docking $d)" all_typed
  [ "$log" = /dev/null ] ||
    printf '  attempt %d (%s): reads %s, deletes %s, codes left %s, %d looks missed; tip [%s]\n' \
      "$attempts" "$1" "$(st reads)" "$(st deletes)" "$(st codes_left)" "$looks" \
      "$(timeout 60 wine "$DRIVER" tip 2>/dev/null | tr -d '\r')" >>"$log"
}

# Taken out, seen out (two looks: one may have begun while it was in), put
# back without the fault.
again() {
  ui_pen fault none
  ui_pen out
  ui_await_empty_look 2
  attempt "no fault"
}

# Whether the first read that archived docking d also cleared its pen:
# noted after each attempt, until the docking shows in the archive.
declare -A first_cleared=()
note_first() {
  [ -z "${first_cleared[$d]:-}" ] || return 0
  [ "$(archived_codes | of_docking "$d")" -gt 0 ] || return 0
  [ "$(deleted_codes | of_docking "$d")" -gt 0 ] && first_cleared[$d]=1 || first_cleared[$d]=0
}

# The figures, also of a run that stopped early (a hang): what the archive
# and the simulator's log hold by then.
summary() {
  [ -n "${ui_work:-}" ] && [ -z "${summarised:-}" ] || return 0
  summarised=1

  # The archive against what the deletes removed.
  archived_codes | sort >"$work/archived"
  deleted_codes | sort -u >"$work/deleted.sorted"
  lost=$(sort -u "$work/archived" | comm -23 "$work/deleted.sorted" - | wc -l)
  # A docking's times archived: the most any of its codes was.
  uniq -c "$work/archived" | awk '{ split($2, f, ";"); d = substr(f[2], 2, 4) + 0; if ($1 > m[d]) m[d] = $1 }
    END { for (d in m) print d, m[d] }' >"$work/times"
  duplicated=0 again_uncleared=0
  while read -r dk times; do
    [ "$times" -gt 1 ] || continue
    if [ "${first_cleared[$dk]:-0}" = 1 ]; then
      duplicated=$((duplicated + 1))
      echo "  docking $dk archived $times times although its first read cleared the pen" >&2
    else
      again_uncleared=$((again_uncleared + 1))
    fi
  done <"$work/times"
  never=$((done_n - $(wc -l <"$work/times")))

  echo "dockings: $done_n ($big with more than 200 codes), $attempts attempts, $SECONDS s"
  printf '  faults:'
  for k in $(printf '%s\n' "${!faults[@]}" | sort); do printf ' %s %d' "$k" "${faults[$k]}"; done
  echo
  echo "  reads $(st reads), deletes $(st deletes), looks that missed an answering pen $missed"
  echo "  pen left in for a look $left_in times, window shown and hidden over it $shown times:" \
    "read again $reread times"
  echo "  given up with the pen not cleared after $tries retries: $given_up; never archived: $never"
  echo "  archived again while the pen was not cleared (allowed): $again_uncleared"
  echo "  deleted codes $(wc -l <"$work/deleted.sorted"), archive lines $(wc -l <"$work/archived")"
  if [ -n "$typing" ]; then
    archived_codes | cut -d';' -f2- >"$work/archived.order"
    typed_codes >"$work/typed.order"
    typed_lost=$(diff "$work/archived.order" "$work/typed.order" | grep -c '^<' || true)
    typed_extra=$(diff "$work/archived.order" "$work/typed.order" | grep -c '^>' || true)
    echo "  typed: $(wc -l <"$work/typed.order") codes; archived but not typed $typed_lost," \
      "typed but not archived (or out of order) $typed_extra"
    lost=$((lost + typed_lost)) duplicated=$((duplicated + typed_extra))
  fi
  if [ -n "$sharing" ]; then
    cat "$work/shared"/*.csv 2>/dev/null | sort >"$work/shared.sorted" || true
    sort "$archive"/*.csv >"$work/local.sorted" 2>/dev/null || true
    shared_lost=$(comm -23 "$work/local.sorted" "$work/shared.sorted" | wc -l)
    shared_extra=$(comm -13 "$work/local.sorted" "$work/shared.sorted" | wc -l)
    echo "  shared folder: gone $gone times, a file $blocked times; $(wc -l <"$work/shared.sorted")" \
      "lines for $(wc -l <"$work/local.sorted") archived: lost $shared_lost," \
      "forwarded twice $shared_extra (allowed only after a crash)"
    lost=$((lost + shared_lost)) duplicated=$((duplicated + shared_extra))
  fi
  echo "lost: $lost"
  echo "duplicated: $duplicated"
  [ -n "${finished:-}" ] || echo "STOPPED in docking $((done_n + 1)) of $dockings"
  [ -z "${box:-}" ] || echo "  $box"
}

ui_sim --pace real --out --deleted "$work/deleted"
extra=()
[ -z "$typing" ] || extra+=(Tastatur REG_SZ 1)
[ "$typing" != keys ] || extra+=(TastaturTasten REG_SZ 1)
[ -z "$sharing" ] || extra+=(ArchivOrdner REG_SZ "$(winepath -w "$work/shared" 2>/dev/null)")
mkdir -p "$work/shared"
settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 StartMin REG_SZ 1 TrayMin REG_SZ 1 \
  TrayAuto REG_SZ 1 DownDel REG_SZ 1 "${extra[@]}"
ui_start
drv wait-made 30000 >/dev/null
expect "hidden" state
[ -z "$typing" ] || ui_target "$work/typed"

# The shared folder out of reach: renamed away, or a file in its place; and
# back.
gone=0 blocked=0
folder_back() {
  [ -e "$work/shared.away" ] || return 0
  rm -f "$work/shared" && mv "$work/shared.away" "$work/shared"
}
folder_fault() {
  [ -n "$sharing" ] || return 0
  if [ -e "$work/shared.away" ] && [ $((RANDOM % 2)) = 0 ]; then folder_back; fi
  [ ! -e "$work/shared.away" ] && [ $((RANDOM % 3)) = 0 ] || return 0
  mv "$work/shared" "$work/shared.away"
  if [ $((RANDOM % 2)) = 0 ]; then
    gone=$((gone + 1))
  else
    echo "a file where the folder was" >"$work/shared"
    blocked=$((blocked + 1))
  fi
}
# Back for good, and every archived line there: the window forwards within
# a minute.
shared_complete() {
  cat "$work/shared"/*.csv 2>/dev/null | sort | cmp -s - <(sort "$archive"/*.csv)
}

syms=ABCDE done_n=0 given_up=0 big=0 left_in=0 shown=0 reread=0
for d in $(seq "$dockings"); do
  # Fresh codes: 1 to 20, one docking in thirty 201 to 210.
  if [ $((RANDOM % 30)) = 0 ]; then
    n=$((201 + RANDOM % 10)) big=$((big + 1))
  else
    n=$((1 + RANDOM % 20))
  fi
  codes=()
  for c in $(seq "$n"); do
    printf -v code '%s:D%04d-%03d' "${syms:$((RANDOM % 5)):1}" "$d" "$c"
    codes+=("$code")
  done
  fault=${kinds[$((RANDOM % ${#kinds[@]}))]}
  faults[$fault]=$((faults[$fault] + 1))
  folder_fault
  ui_pen codes "${codes[@]}"
  ui_pen fault "$fault"
  ui_await_empty_look 2
  attempt "$fault"
  note_first
  # A fault is always followed by a try without it; the docking is read once
  # the pen is empty after a read without a fault.
  try=0
  [ "$fault" = none ] || {
    try=1
    again
    note_first
  }
  until [ "$(st codes_left)" = 0 ] || [ $try -ge "$tries" ]; do
    try=$((try + 1))
    again
    note_first
  done
  [ "$(st codes_left)" = 0 ] || given_up=$((given_up + 1))

  # Left in for a look, or the window shown and hidden again over it: read
  # no more in either case.
  after=
  case $((RANDOM % 8)) in
    0 | 1)
      after="left in" left_in=$((left_in + 1))
      ;;
    2)
      after="shown and hidden" shown=$((shown + 1))
      drv post $WM_APP_ACTIVATE 0 0
      ui_sync
      expect "shown" state
      ui_hide
      ;;
  esac
  if [ -n "$after" ]; then
    r=$(st reads) w=$(st wakeups)
    ui_until "a look at the pen left in" ui_sim_over wakeups "$w"
    ui_until "the end of the look" ui_port_free
    [ "$(st reads)" = "$r" ] || {
      reread=$((reread + 1))
      echo "  docking $d: read again after \"$after\"" >&2
    }
  fi
  ui_pen out
  printf 'docking %d: %d codes, %s, %d retries, pen %s%s; reads %s, deletes %s; %d s\n' "$d" "$n" \
    "$fault" "$try" "$([ "$(st codes_left)" = 0 ] && echo cleared || echo "not cleared")" \
    "${after:+, $after}" "$(st reads)" "$(st deletes)" "$SECONDS" >>"$log"
  done_n=$d
  [ $((d % 10)) != 0 ] || echo "  $d dockings, $SECONDS s"
done
if [ -n "$sharing" ]; then
  folder_back
  UI_UNTIL=150 ui_until "every archived line in the shared folder" shared_complete
fi
finished=1
box=$(timeout 60 wine "$DRIVER" no-box 2>&1 | tr -d '\r') || true
ui_close
summary
[ "$lost" = 0 ] && [ "$duplicated" = 0 ]
