#!/usr/bin/env bash
# The extraction step of the demo's install (scripts/demo-install.nsh): the bootstrapper at the
# top of the launcher root $DEMO_ROOT, kestrun and the files beside it (its libraries, resources
# and stand-in tools) in the version directory $DEMO_VERSION, all from the build's bin/ $DEMO_BIN.
set -euo pipefail
: "${DEMO_BIN:?}" "${DEMO_ROOT:?}" "${DEMO_VERSION:?}"
mkdir -p "$DEMO_ROOT/$DEMO_VERSION"
# The installer host, its test modules and the test stand-ins stay out of the installed launcher.
cp -a --remove-destination "$DEMO_BIN/." "$DEMO_ROOT/$DEMO_VERSION/"
rm -rf "$DEMO_ROOT/$DEMO_VERSION/test-plugin" "$DEMO_ROOT/$DEMO_VERSION/test-plugin-ui" \
       "$DEMO_ROOT/$DEMO_VERSION/launcher" "$DEMO_ROOT/$DEMO_VERSION/nsis-host" \
       "$DEMO_ROOT/$DEMO_VERSION/kestrun-standin"
cp --remove-destination "$DEMO_BIN/launcher" "$DEMO_ROOT/launcher"
