#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test suite:
# native, the Windows program under Wine, the zip to ship, the sanitizer
# builds, and a short run of each fuzz target.
#   scripts/test.sh            everything
#   scripts/test.sh linux      only the named presets (linux windows windows-release linux-asan
#                              linux-tsan fuzz)
#
# The tests run in a lane of their own beside the builds (see below), the fuzz
# targets last, two at a time. At the end a table gives each phase's start and
# duration (docs/building.md: how the run is arranged and why).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS
mkdir -p build
phase_file=build/test-phases.txt
: >"$phase_file"

# phase NAME COMMAND...: runs the command and notes its start, duration and
# result in the phase table.
phase() {
  local name=$1 start=$SECONDS rc=0
  shift
  echo "=== $name"
  "$@" || rc=$?
  printf '%s\t%d\t%d\t%s\n' "$name" $((start - started)) $((SECONDS - start)) \
    "$([ $rc -eq 0 ] && echo passed || echo FAILED)" >>"$phase_file"
  return $rc
}

phase install scripts/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux windows windows-release linux-asan linux-tsan fuzz)
wanted() {
  local p
  for p in "${presets[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

export WINEPREFIX=$root/build/windows/wineprefix WINEDEBUG=-all
# The shared prefix's session, and the window tests' own servers should a case
# have been cut short.
stop_wine() {
  local prefix
  scripts/wine-session --end
  for prefix in "$root"/build/windows/wineprefix-*/; do
    WINEPREFIX=${prefix%/} wineserver -k >/dev/null 2>&1 || true
  done
}
lane_pid=
finish() {
  [ -n "$lane_pid" ] && kill "$lane_pid" 2>/dev/null
  stop_wine
}
trap finish EXIT

# The zip to ship holds the program, without debug information, and the read-me.
check_release() {
  local dir=build/windows-release zip unpacked
  zip=$(ls -t "$dir"/Stylorix-*-win64.zip | head -1)
  unpacked=$dir/unpacked
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$root/$zip")
  local exe=("$unpacked"/*/Stylorix.exe) readme=("$unpacked"/*/LIESMICH.txt)
  [ -f "${exe[0]}" ] && [ -f "${readme[0]}" ] || { echo "$zip lacks Stylorix.exe or LIESMICH.txt"; return 1; }
  if x86_64-w64-mingw32-objdump -h "${exe[0]}" | grep -q '\.debug'; then
    echo "the shipped Stylorix.exe carries debug information"
    return 1
  fi
  echo "$zip: $(stat -c %s "$zip") bytes; Stylorix.exe $(stat -c %s "${exe[0]}") bytes"
  check_msi "${zip%.zip}.msi"
}

# The installer beside the zip: its tables list the files, the Start-menu
# shortcut, the version of the top CMakeLists and the one upgrade code.
check_msi() {
  local msi=$1 version upgrade_code=ACAFBBA4-E07C-492F-872B-AE5E4BCC0132 bad=()
  [ -f "$msi" ] || { echo "no installer $msi beside the zip"; return 1; }
  version=$(sed -n 's/^project(Stylorix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  local property file shortcut upgrade registry
  property=$(msiinfo export "$msi" Property)
  file=$(msiinfo export "$msi" File)
  shortcut=$(msiinfo export "$msi" Shortcut)
  upgrade=$(msiinfo export "$msi" Upgrade)
  registry=$(msiinfo export "$msi" Registry)
  grep -qP "^ProductVersion\t${version//./\\.}\r?$" <<<"$property" || bad+=("ProductVersion")
  grep -qP "^UpgradeCode\t\{$upgrade_code\}" <<<"$property" || bad+=("UpgradeCode")
  grep -qP "^ARPPRODUCTICON\t" <<<"$property" || bad+=("ARPPRODUCTICON")
  grep -qP "^StylorixExe\t\w+\tStylorix.exe\t" <<<"$file" || bad+=("File Stylorix.exe")
  grep -qP "\tLIESMICH.txt\t" <<<"$file" || bad+=("File LIESMICH.txt")
  grep -qP "^\w+\tProgramMenuFolder\tStylorix Control\t\w+\t\[#StylorixExe\]\t\t" \
    <<<"$shortcut" || bad+=("Shortcut")
  grep -qP "^\{$upgrade_code\}\t" <<<"$upgrade" || bad+=("Upgrade")
  grep -qP "\tStylorix Control\t\"\[#StylorixExe\]\"\t" <<<"$registry" || bad+=("Run value")
  if [ ${#bad[@]} -gt 0 ]; then
    echo "$msi: wrong or missing in its tables: ${bad[*]}"
    return 1
  fi
  echo "$msi: $(stat -c %s "$msi") bytes, version $version"
}

package() { cpack --preset windows-release >/dev/null && check_release; }

# CTest starts the Wine session itself (the wine.session.start test), but only
# after it has listed each test program's cases, which it does through Wine
# too: the session is up before.
test_windows() {
  local rc=0
  scripts/wine-session || echo "no Wine session"
  ctest --preset windows || rc=$?
  stop_wine
  return $rc
}

# Two lanes. The test lane runs each preset's tests at the usual priority, one
# suite after the other, as soon as that preset is built: first the Windows
# tests, then the native suites. The build lane builds the windows preset
# first and then the others at the lowest priority, so that a test that needs
# the processor gets it first and its time-outs mean what they meant alone,
# while the cores do not idle whenever the tests wait on Wine, the simulated
# pen's 2400 baud or a window. The lanes speak through files in $lanes.
lanes=build/test-lanes
rm -rf "$lanes" && mkdir -p "$lanes"
order=()
for preset in windows linux linux-asan linux-tsan windows-release fuzz; do
  wanted "$preset" && order+=("$preset") && rm -f "build/$preset/test.log"
done

# The tests of a built preset; its output in build/PRESET/test.log.
test_preset() {
  case "$1" in
    windows) test_windows ;;
    windows-release) package ;;
    linux | linux-asan | linux-tsan) ctest --preset "$1" ;;
  esac
}
test_lane() {
  local preset
  for preset in "${order[@]}"; do
    [ "$preset" = fuzz ] && continue
    until [ -f "$lanes/$preset.built" ]; do sleep 1; done
    [ "$(cat "$lanes/$preset.built")" = ok ] || continue
    phase "$preset: test" test_preset "$preset" >"build/$preset/test.log" 2>&1 ||
      echo "$preset" >>"$lanes/failed"
  done
}
test_lane &
lane_pid=$!

nice_level=0
for preset in "${order[@]}"; do
  if phase "$preset: build" nice -n "$nice_level" scripts/build-preset.sh "$preset"; then
    echo ok >"$lanes/$preset.built"
  else
    echo failed >"$lanes/$preset.built"
    echo "$preset" >>"$lanes/failed"
  fi
  nice_level=19
  [ "$preset" = windows ] && echo "=== the tests run beside the builds; each suite's output follows at the end"
done

wait "$lane_pid" || true
lane_pid=
for preset in "${order[@]}"; do
  [ -f "build/$preset/test.log" ] || continue
  echo "=== $preset: test (its output)"
  cat "build/$preset/test.log"
done

if [ "$(cat "$lanes/fuzz.built" 2>/dev/null)" = ok ]; then
  phase "fuzz: run" scripts/fuzz.sh "${FUZZ_SECONDS:-60}" || echo fuzz >>"$lanes/failed"
fi

failed=()
[ -f "$lanes/failed" ] && mapfile -t failed < <(sort -u "$lanes/failed")

echo
echo "phase                      start  duration  result"
while IFS=$'\t' read -r name start took result; do
  printf '%-26s %5s  %8s  %s\n' "$name" "$((start / 60)):$(printf %02d $((start % 60)))" \
    "$((took / 60)):$(printf %02d $((took % 60)))" "$result"
done < <(sort -t$'\t' -k2,2n "$phase_file")
total=$((SECONDS - started))
echo "total: $((total / 60)) min $((total % 60)) s"

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED presets: ${failed[*]}"
  exit 1
fi
echo "all presets passed: ${presets[*]}"
