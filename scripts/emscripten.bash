# Sourced by the scripts that run Debian's emscripten: the environment it
# needs to work from any account.
#
# Node.js finds Debian's acorn (which emscripten's JavaScript tools use) only
# through NODE_PATH. The system libraries (libc, SDL, ...) are built into
# emscripten's cache on first use; Debian's cache folder belongs to root, so
# anyone else gets a cache of their own.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if [[ -z "${EM_CACHE:-}" ]]; then
  default_cache=$(em-config CACHE 2>/dev/null || true)
  if [[ -z "$default_cache" || ! -w "$default_cache" ]]; then
    export EM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/lorenz-flight/emscripten"
    mkdir -p "$EM_CACHE"
  fi
fi
