#!/usr/bin/env bash
# The last step of the demo's uninstall (scripts/demo-uninstall.nsh): the bootstrapper and the
# version pin at the top of the launcher root $DEMO_ROOT, then the root itself when nothing
# else is left in it (a kept game folder, a file of the user's stay).
set -euo pipefail
: "${DEMO_ROOT:?}"
rm -f -- "$DEMO_ROOT/launcher" "$DEMO_ROOT/version.txt"
rmdir -- "$DEMO_ROOT" 2>/dev/null || true
