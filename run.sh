#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the viewer.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh"
viewer="$top/build/viewer/zorvane"
if [ ! -x "$viewer" ]; then
  echo "The viewer is not built yet."
  exit 1
fi
exec "$viewer" "$@"
