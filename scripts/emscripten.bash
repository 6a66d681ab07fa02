# Sourced by the scripts that run Debian's emscripten: the environment it
# needs to work from any account.
#
# Node.js finds Debian's acorn (which emscripten's JavaScript tools use) only
# through NODE_PATH. Emscripten keeps its system libraries (libc, libc++,
# ...) in a cache folder and builds any it lacks on first use, which takes
# many minutes; Debian's package ships them prebuilt in a cache folder that
# belongs to root, and emscripten must be able to write to its cache (a lock
# file at least). Anyone else therefore gets a cache of their own, seeded
# with links to Debian's prebuilt libraries, so that nothing is built again.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if [[ -z "${EM_CACHE:-}" ]]; then
  default_cache=$(em-config CACHE 2>/dev/null || true)
  if [[ -z "$default_cache" || ! -w "$default_cache" ]]; then
    export EM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/lorenz-flight/emscripten"
    if [[ ! -d "$EM_CACHE" ]]; then
      mkdir -p "$EM_CACHE"
      if [[ -d "$default_cache" ]]; then
        cp -rs "$default_cache/." "$EM_CACHE/"
        rm -f "$EM_CACHE/cache.lock"
      fi
    fi
  fi
fi
