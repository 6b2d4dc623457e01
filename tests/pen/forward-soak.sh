#!/usr/bin/env bash
# Soak of the shared folder with random faults (not part of the test run):
# station processes archive and forward while the folder vanishes and comes
# back, its file cannot be written, stations are killed in the middle, their
# month files are deleted or restored and their offsets files made unusable.
#   tests/pen/forward-soak.sh [SECONDS] [STATIONS] [SEED]
# Builds the linux preset's forward_soak first; exits 1 when a line was lost
# or torn, or more went twice than the faults allow.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build --preset linux --target forward_soak >/dev/null
exec "$here/build/linux/tests/pen/forward_soak" "$@"
