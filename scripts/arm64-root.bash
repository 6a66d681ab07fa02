# Sourced by the scripts that build for arm64 (scripts/test-arm64, and
# scripts/package --arch arm64): the arm64 Debian root they build against,
# and the build against it.
#
#   arm64_root_dir DIR    where the root for the arm64 build in DIR goes:
#                         DIR/root, unless DIR's path holds a blank, which
#                         pkg-config cannot pass on in the compiler flags it
#                         gives; then a new private folder under /tmp (the
#                         caller removes it).
#   make_arm64_root ROOT  makes ROOT afresh: Debian's arm64 packages of the
#                         libraries the program builds and runs with,
#                         unpacked, of the machine's own Debian release.
#   build_arm64 BUILD_DIR ROOT [cmake -D options...]
#                         configures and builds the project for arm64 in
#                         BUILD_DIR against ROOT (scripts/build); a folder
#                         configured against another root starts afresh.
#
# mmdebstrap's extract variant only unpacks the packages into the folder:
# no package's scripts run, nothing is installed into the machine, and the
# machine's dpkg architectures stay as they are. The folder is the sysroot
# of the cross build (cmake/aarch64-linux-gnu.cmake) and the library root
# of qemu-user (qemu-aarch64-static -L ROOT), which finds the loader, SDL,
# the GL libraries and Mesa's llvmpipe there.
#
# An unpacked root has no dpkg database, and dpkg-shlibdeps, finding no
# dependency information for its libraries, would let CPack make a package
# with no Depends at all. So the shlibs and symbols files of every package
# are gathered into ROOT/DEBIAN/, where dpkg-shlibdeps looks for those of a
# library it finds inside that tree (packaging/CMakeLists.txt has it look
# in the root's library folders).

arm64_root_packages=(
  libc6-dev libsdl1.2-compat-dev libsdl-image1.2-dev libglut-dev libglu1-mesa-dev libgl-dev
  libgl1-mesa-dri libx11-dev
  libseccomp-dev  # the sprite decoder's sandbox (libseccomp2, which it runs with, comes along)
  libgtest-dev  # the tests' framework, built for arm64
)

arm64_root_dir() {
  local dir=$1
  if [[ "$dir" == *[[:space:]]* ]]; then
    mktemp -d /tmp/lorenz-flight-arm64-root.XXXXXX
  else
    echo "$dir/root"
  fi
}

make_arm64_root() {
  local dir=$1 suite sudo=()
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n "$suite" ]] || { echo "make_arm64_root: no Debian release named in /etc/os-release" >&2; return 1; }
  # Unpacking files owned by root takes root; as another user, sudo (as
  # scripts/install-deps does), and the folder is handed back to that user
  # afterwards, so that the next run can remove it.
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || { echo "make_arm64_root: mmdebstrap needs root, and there is no sudo" >&2; return 1; }
    sudo=(sudo)
  fi
  # mmdebstrap takes an empty folder, or makes the folder itself.
  if [[ -n "$(ls -A "$dir" 2>/dev/null)" ]]; then
    "${sudo[@]}" rm -rf "$dir"
  fi
  mkdir -p "$(dirname "$dir")"
  local include
  include=$(IFS=,; echo "${arm64_root_packages[*]}")
  "${sudo[@]}" mmdebstrap --quiet --mode=root --variant=extract --arch=arm64 --include="$include" \
    --skip=cleanup/apt/cache "$suite" "$dir"
  if [[ ${#sudo[@]} -gt 0 ]]; then
    sudo chown -R "$(id -u):$(id -g)" "$dir"
  fi

  mkdir -p "$dir/DEBIAN"
  : >"$dir/DEBIAN/shlibs"
  : >"$dir/DEBIAN/symbols"
  local deb file text
  for deb in "$dir"/var/cache/apt/archives/*.deb; do
    for file in shlibs symbols; do
      # Each file whole, ending in a line break: the next one's first line
      # must start a line of its own.
      if text=$(dpkg-deb --info "$deb" "$file" 2>/dev/null); then
        printf '%s\n' "$text" >>"$dir/DEBIAN/$file"
      fi
    done
  done
  [[ -s "$dir/DEBIAN/symbols" ]] || { echo "make_arm64_root: no symbols files in the packages" >&2; return 1; }
  rm -f "$dir"/var/cache/apt/archives/*.deb
}

build_arm64() {
  local build_dir=$1 root=$2 project cache
  shift 2
  project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  cache="$build_dir/CMakeCache.txt"
  if [[ -f "$cache" ]] && ! awk -v root="$root" '/^LORENZ_FLIGHT_ARM64_ROOT:/ { sub(/^[^=]*=/, ""); same = $0 == root }
                               END { exit !same }' "$cache"; then
    rm -f "$cache"  # what CMake found (pkg-config's flags, GoogleTest) lies in the other root
  fi
  BUILD_DIR="$build_dir" BUILD_TYPE=Release "$project/scripts/build" \
    -DCMAKE_TOOLCHAIN_FILE="$project/cmake/aarch64-linux-gnu.cmake" -DLORENZ_FLIGHT_ARM64_ROOT="$root" "$@"
}
