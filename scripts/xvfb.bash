# Sourced by the scripts that need an X server of their own: one way to
# start a private Xvfb and to stop it again.
#
#   start_xvfb [SCREEN]   starts Xvfb (SCREEN like 1280x1024x24, the default)
#                         and exports DISPLAY; xvfb_pid holds its process.
#   stop_xvfb             stops it (a no-op when none was started).
#
# Xvfb picks a free display number itself and writes it to fd 3 once it
# accepts clients. -noreset: a server that resets whenever its last client
# leaves refuses connections for a moment, between two programs say.

xvfb_pid=""

start_xvfb() {
  local screen="${1:-1280x1024x24}" display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [[ -s "$display_file" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  local number
  number=$(tr -d '[:space:]' <"$display_file")
  rm -f "$display_file"
  [[ -n "$number" ]] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$number"
}

stop_xvfb() {
  [[ -n "$xvfb_pid" ]] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
