# Sourced by the scripts that watch the program's window on an X display:
# one way to find the window and to read its caption.
#
#   program_window PID SECONDS [TEXT]
#       prints the id of the window of process PID once it has one (with
#       TEXT, of its window whose caption contains TEXT, once it has one);
#       tries for SECONDS (0: once). Fails when the process ends or the time
#       runs out.
#   window_caption ID
#       prints the window's caption, tabs as spaces.

program_window() {
  local pid=$1 seconds=$2 text=${3:-} window tries
  tries=$((seconds * 20))
  ((tries > 0)) || tries=1
  for ((try = 0; try < tries; ++try)); do
    kill -0 "$pid" 2>/dev/null || return 1
    # The first of its windows, or the first whose caption holds TEXT (a
    # program under Wine has a window of Wine's own as well).
    for window in $(xdotool search --pid "$pid" 2>/dev/null || true); do
      if [[ -z "$text" ]] || [[ "$(window_caption "$window")" == *"$text"* ]]; then
        echo "$window"
        return 0
      fi
    done
    ((try + 1 < tries)) && sleep 0.05
  done
  return 1
}

window_caption() {
  xprop -id "$1" WM_NAME 2>/dev/null | sed -e 's/^WM_NAME([A-Z_0-9]*) = "//' -e 's/"$//' -e 's/\\011/ /g'
}
