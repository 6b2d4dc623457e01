#!/usr/bin/env bash
# The installer under Wine, in a prefix of its own: installed silently,
# started from its shortcut, started again at log-on, upgraded, refused as a
# downgrade and removed. Two packages are made here from the windows preset's
# program with dist/MakeMsi.cmake: the project's version and a newer one.
#   install-wine.sh CASE
#   install-wine.sh bench [RUNS]   the figures: package size, and the times of a
#                                  silent install, an upgrade and an uninstall
# Environment as ui-wine.sh, and VERSION (the project's; by hand, the windows
# build's), README (LIESMICH.txt).
set -euo pipefail
# Run by hand: a prefix of its own, beside the window tests' one.
UI_PREFIX=install
source "$(dirname "$0")/lib.sh"
ui_need_display "$@"
ui_case=$1
ui_wine_up
ui_dpi 96

work=$(mktemp -d "${TMPDIR:-/tmp}/stylorix-install.XXXXXX")
ui_local_data
trap 'rm -rf "$work" "$ui_local_dir/Stylorix"; ui_wine_down' EXIT
# Run by hand, the version is the windows build's own.
: "${VERSION:=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ui_build/CMakeCache.txt")}"
: "${VERSION:?no version: build the windows preset first}" "${README:=$ui_build/dist/LIESMICH.txt}"

# A release changes one of the first three fields; Windows Installer ignores
# the fourth.
IFS=. read -r major minor patch _ <<<"$VERSION"
newer=$major.$minor.$((patch + 1)).0
make_msi() {
  mkdir -p "$work/stage-$1"
  cp "$PROGRAM" "$work/stage-$1/Stylorix.exe"
  cp "$README" "$work/stage-$1/LIESMICH.txt"
  cmake -DSTAGE="$work/stage-$1" -DVERSION="$1" -DOUT="$work/Stylorix-$1-win64.msi" \
    -P "$ui_root/dist/MakeMsi.cmake" >/dev/null || ui_fail "no package $1"
  echo "$work/Stylorix-$1-win64.msi"
}
old_msi=$(make_msi "$VERSION")
new_msi=$(make_msi "$newer")

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
installed_dir=$ui_local_dir/Programs/Stylorix
installed_win="$ui_local_win\\Programs\\Stylorix\\Stylorix.exe"
start_menu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")
shortcut="$start_menu/Microsoft/Windows/Start Menu/Programs/Stylorix Control.lnk"

msi() { timeout 120 wine msiexec "$@"; }
# The installed programs, one "name|version" line each.
entries() {
  local code
  wine uninstaller --list 2>/dev/null | tr -d '\r' | while IFS='|' read -r code _ _ name; do
    echo "$name|$(wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" \
      /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" { print $3 }')"
  done
}
run_value() {
  wine reg query "$run_key" /v 'Stylorix Control' 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Stylorix Control *REG_SZ *//p'
}
# Nothing installed, no log-on start: each case starts from there.
clean() {
  msi /x "$new_msi" /qn >/dev/null 2>&1 || true
  msi /x "$old_msi" /qn >/dev/null 2>&1 || true
  wine reg delete "$run_key" /v 'Stylorix Control' /f >/dev/null 2>&1 || true
  [ -z "$(entries)" ] || ui_fail "left installed: $(entries)"
}
# The user's data an uninstall keeps: a setting and an archive file.
user_data() {
  settings Comport REG_SZ COM7
  mkdir -p "$ui_local_dir/Stylorix/Archiv"
  printf '2026-01-01 10:00:00;65;123\r\n' >"$ui_local_dir/Stylorix/Archiv/2026-01.csv"
}
user_data_kept() {
  [ "$(stored Comport)" = COM7 ] || ui_fail "settings gone"
  [ -s "$ui_local_dir/Stylorix/Archiv/2026-01.csv" ] || ui_fail "archive gone"
}
# The path the Start-menu shortcut starts (the link keeps it as text).
shortcut_target() {
  { strings -e l "$shortcut"; strings "$shortcut"; } | grep -i -m1 '^[A-Z]:\\.*\\Stylorix\.exe$'
}
timed() {
  local t0 rc=0
  t0=$(date +%s%N)
  "$@" || rc=$?
  echo "$(((($(date +%s%N) - t0) / 1000000))) ms: msiexec ${*:2}" >&2
  return $rc
}

# Installed silently: program and read-me in the user's programs folder, the
# shortcut, one entry with name, version and icon, no log-on start unless
# asked; started from the shortcut's target.
case_install() {
  clean
  timed msi /i "$old_msi" /qn || ui_fail "install failed"
  [ -f "$installed_dir/Stylorix.exe" ] && [ -f "$installed_dir/LIESMICH.txt" ] ||
    ui_fail "not in $installed_dir: $(ls "$installed_dir" 2>&1)"
  [ -f "$shortcut" ] || ui_fail "no shortcut $shortcut"
  [ "$(entries)" = "Stylorix Control|$VERSION" ] || ui_fail "entries: $(entries)"
  local icon
  icon=$(wine reg query 'HKCU\Software\Microsoft\Installer\Products' /s /v ProductIcon 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *ProductIcon *REG_SZ *//p')
  [ -n "$icon" ] && cmp -s "$(winepath -u "$icon")" "$ui_root/ui/icons/mainicon.ico" ||
    ui_fail "the entry's icon: [$icon]"
  [ -z "$(run_value)" ] || ui_fail "a log-on start nobody asked for: $(run_value)"

  local target
  target=$(shortcut_target) || ui_fail "no target in the shortcut"
  [ "${target,,}" = "${installed_win,,}" ] || ui_fail "the shortcut starts $target"
  settings
  wine "$target" >/dev/null 2>&1 &
  ui_pid=$!
  expect "Stylorix Control - Version $VERSION" wait
  expect "0" checked CheckBWinStart
  ui_close

  # For an administrator's roll-out: AUTOSTART=1 writes the log-on start.
  clean
  msi /i "$old_msi" /qn AUTOSTART=1 || ui_fail "install with AUTOSTART=1 failed"
  [ "$(run_value)" = "\"$installed_win\"" ] || ui_fail "Run value: [$(run_value)]"
  clean
}

# Checked in the installed program, the log-on start brings the window back
# in a new session hidden in the notification area, watching; a pen docked
# then is read.
case_logon() {
  clean
  msi /i "$old_msi" /qn || ui_fail "install failed"
  ui_sim --code A:4006381333931 --code C:STYLORIX-42 --pace full --out
  settings Comport REG_SZ "$ui_port" Timeout REG_DWORD 2 StartMin REG_SZ 1 TrayMin REG_SZ 1 \
    TrayAuto REG_SZ 1
  LD_PRELOAD=$SHIM wine "$installed_dir/Stylorix.exe" >/dev/null 2>&1 &
  ui_pid=$!
  drv wait-made 30000 >/dev/null
  drv post $WM_APP_ACTIVATE 0 0
  ui_sync
  drv click CheckBWinStart
  expect "1" checked CheckBWinStart
  [ "$(run_value)" = "\"$installed_win\"" ] || ui_fail "Run value: [$(run_value)]"
  ui_close

  # Log-off and log-on: the session ends, a new one runs the Run values.
  wineserver -k
  wineserver -w
  LD_PRELOAD=$SHIM wine wineboot >/dev/null 2>&1
  drv wait-made 30000 >/dev/null
  expect "hidden" state
  ui_until "the green icon" shows_lamp green
  ui_pen in
  ui_until "the read" ui_sim_over sleeps 0
  ui_until "the archive" grep -q 'STYLORIX-42' "$ui_local_dir"/Stylorix/Archiv/*.csv
  [ "$(ui_program_pids | wc -l)" = 1 ] || ui_fail "processes: $(ui_program_pids)"
  drv post $WM_APP_ACTIVATE 0 0
  ui_sync
  ui_close
  ui_sim_stop
  clean
}
shows_lamp() { [ "$(timeout 60 wine "$DRIVER" traylamp 2>/dev/null)" = "$1" ]; }

# A newer package over the running older one: one entry, the new version,
# the same place and log-on start, the user's data kept, one process.
case_upgrade() {
  clean
  msi /i "$old_msi" /qn AUTOSTART=1 || ui_fail "install failed"
  user_data
  wine "$installed_dir/Stylorix.exe" >/dev/null 2>&1 &
  ui_pid=$!
  drv wait >/dev/null
  timed msi /i "$new_msi" /qn || ui_fail "upgrade failed"
  [ "$(entries)" = "Stylorix Control|$newer" ] || ui_fail "entries: $(entries)"
  [ -f "$installed_dir/Stylorix.exe" ] || ui_fail "program gone"
  [ "$(run_value)" = "\"$installed_win\"" ] || ui_fail "Run value: [$(run_value)]"
  user_data_kept
  [ "$(ui_program_pids | wc -l)" -le 1 ] || ui_fail "processes: $(ui_program_pids)"
  [ "$(drv windows)" -le 1 ] || ui_fail "windows: $(drv windows)"
  echo "after the upgrade: $(drv windows) window(s), $(ui_program_pids | wc -l) process(es)"
  if [ "$(drv windows)" = 1 ]; then ui_close; fi
  clean
}

# An older package over a newer installation refuses and changes nothing.
case_downgrade() {
  clean
  msi /i "$new_msi" /qn || ui_fail "install failed"
  local rc=0
  msi /i "$old_msi" /qn || rc=$?
  # 1603, as the exit status keeps its low byte.
  [ "$rc" = $((1603 % 256)) ] || ui_fail "the downgrade ended with $rc"
  [ "$(entries)" = "Stylorix Control|$newer" ] || ui_fail "entries: $(entries)"
  clean
}

# Uninstall: program, shortcut and a Run value naming the installed program
# gone; another copy's Run value, the settings and the archive kept.
case_uninstall() {
  clean
  msi /i "$old_msi" /qn || ui_fail "install failed"
  user_data
  # As the installed program's box writes it.
  wine reg add "$run_key" /v 'Stylorix Control' /d "\"$installed_win\"" /f >/dev/null 2>&1
  timed msi /x "$old_msi" /qn || ui_fail "uninstall failed"
  [ ! -e "$installed_dir" ] || ui_fail "left: $(ls "$installed_dir")"
  [ ! -e "$shortcut" ] || ui_fail "shortcut left"
  [ -z "$(entries)" ] || ui_fail "entries: $(entries)"
  [ -z "$(run_value)" ] || ui_fail "Run value left: [$(run_value)]"
  user_data_kept

  # A zip copy's log-on start is not the installed program's.
  msi /i "$old_msi" /qn || ui_fail "install failed"
  wine reg add "$run_key" /v 'Stylorix Control' /d '"C:\Tools\Stylorix.exe"' /f >/dev/null 2>&1
  msi /x "$old_msi" /qn || ui_fail "uninstall failed"
  [ "$(run_value)" = '"C:\Tools\Stylorix.exe"' ] || ui_fail "Run value: [$(run_value)]"
  clean
}

# Not a test: prints the package's size and the median (min-max) wall time
# of msiexec for each step over RUNS rounds, the Wine server kept up.
case_bench() {
  local runs=${1:-5} i step min med max
  declare -A times=()
  clean
  for ((i = 0; i < runs; i++)); do
    for step in "install:/i $old_msi" "upgrade:/i $new_msi" "uninstall:/x $new_msi"; do
      local t0 t1
      t0=$(date +%s%N)
      # shellcheck disable=SC2086
      msi ${step#*:} /qn || ui_fail "${step%%:*} failed"
      t1=$(date +%s%N)
      times[${step%%:*}]+="$(((t1 - t0) / 1000000)) "
    done
  done
  echo "package: $(stat -c %s "$old_msi") bytes (Stylorix.exe $(stat -c %s "$PROGRAM") bytes)"
  for step in install upgrade uninstall; do
    # shellcheck disable=SC2086  # the times are words
    read -r min med max < <(ui_stats ${times[$step]})
    printf '%-9s median %d ms (%d-%d ms, %d runs)\n' "$step" "$med" "$min" "$max" "$runs"
  done
}

"case_${ui_case//-/_}" "${@:2}"
[ "$ui_case" = bench ] || echo "PASS [$ui_case]"
