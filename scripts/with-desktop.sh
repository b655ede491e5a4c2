#!/usr/bin/env bash
# with-desktop.sh CMD [ARGS...]
# Runs CMD on a desktop of its own: a fresh X server (Xvfb, on a free display, 1600x1000x24) with
# a window manager (openbox). Both are stopped afterwards whatever happens, even when this script
# is killed; the exit status is CMD's. Several may run at once.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi
for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 2
  fi
done

startup_bound=60   # seconds the server and the window manager get to come up on a loaded machine

work=$(mktemp -d "${TMPDIR:-/tmp}/with-desktop.XXXXXX") || exit 2
xvfb_pid=
wm_pid=
watchdog_pid=
cmd_pid=

stop_desktop() {
  [ -n "$cmd_pid" ] && kill "$cmd_pid" 2>/dev/null
  [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop_desktop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# Xvfb picks a free display itself and writes its number once it accepts connections.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t "$startup_bound" display_number <"$work/display" || [ -z "$display_number" ]; then
  echo "$0: the X server did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$display_number"

# The system's settings for the window manager, never the user's own (focus follows the mouse...).
XDG_CONFIG_HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!

# Should this script be killed outright (a test's timeout), the watchdog still stops the desktop
# and the command: it waits for the end of a pipe that only this script holds open, and learns
# the command's process id through it.
exec {alive}> >(
  victims="$wm_pid $xvfb_pid"
  while read -r pid; do victims="$pid $victims"; done
  kill $victims 2>/dev/null)
watchdog_pid=$!

# The window manager is up once the root window names its supporting window.
deadline=$((SECONDS + startup_bound))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if ! kill -0 "$wm_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
    echo "$0: the window manager did not start on $DISPLAY" >&2
    cat "$work/openbox.log" >&2
    exit 2
  fi
  sleep 0.1
done

unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# In the background so that a signal to this script interrupts the wait; the command then goes
# with the desktop.
"$@" {alive}>&- <&0 &
cmd_pid=$!
echo "$cmd_pid" >&"$alive"
wait "$cmd_pid"
status=$?
cmd_pid=
exit "$status"
