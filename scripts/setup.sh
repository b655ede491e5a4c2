#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds into ./build: the
# targets named as arguments, or everything.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

mapfile -t wanted < <(grep -v -e '^#' -e '^$' "$top/scripts/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S "$top" -B "$top/build" -G Ninja -DZORVANE_WERROR=ON
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$top/build" -j "$jobs" "${targets[@]}"
