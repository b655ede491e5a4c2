#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the viewer.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
# Qt aborts without a display and says only that reinstalling might help: say what is missing.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "The viewer needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set."
  echo "Run it from a desktop session, or without a screen: QT_QPA_PLATFORM=offscreen ./run.sh"
  exit 1
fi
# Only the viewer, the client library and its example: tests and benchmarks are for ./test.sh.
"$top/scripts/setup.sh" zorvane zorvlink zorvdemo
viewer="$top/build/viewer/zorvane"
if [ ! -x "$viewer" ]; then
  echo "The viewer is not built yet."
  exit 1
fi
exec "$viewer" "$@"
