# Shared by run.sh and test.sh: installs what is missing and builds.

KY_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-l10n-tools
  qt6-image-formats-plugins fonts-liberation2 fonts-dejavu-core libcups2-dev libssl-dev libacl1-dev
  libbenchmark-dev xvfb xauth poppler-utils libtiff-tools
  xdotool x11-utils imagemagick
  exfatprogs exfat-fuse
  clang libclang-rt-14-dev lld
  python3 python3-numpy python3-scipy python3-tifffile python3-pil
)

# The build folder both run.sh and test.sh use, configured the same way by both so that neither
# reconfigures the other's. Line tables are all the debug information a backtrace needs; full debug
# information made every compile a third slower and every link several times larger.
KY_PLAIN_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCH=OFF
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

ky_install_missing() {
  local missing=()
  local p
  # One query for the whole list: a dpkg call per package cost seconds on a busy machine at every
  # start. A package counts as there only when installed ("ii"): one removed with its
  # configuration kept is known to dpkg but gives nothing to build with. Names dpkg has never
  # heard of are left out of the output (and make the query fail, which says nothing here).
  local -A installed=()
  local name state
  while read -r name state; do
    if [ "$state" = "ii" ]; then installed[$name]=1; fi
  done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${KY_PACKAGES[@]}" 2>/dev/null || true)
  for p in "${KY_PACKAGES[@]}"; do
    [ -n "${installed[$p]-}" ] || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends "${missing[@]}"
}

ky_jobs() {
  nproc 2>/dev/null || echo 2
}

# ky_build <build-dir> [cmake options...] [--target <name>...]
# Configures, then builds the targets named, or every target when none is named.
# A build folder that was configured here before with the same options, compiler and source folder
# is not configured again: that took seconds at every start with nothing changed. The build step
# itself configures again when a CMakeLists.txt changed, as its build.ninja depends on them; a
# cache written after the stamp (a configure by hand, maybe with other options) is configured anew.
ky_build() {
  local dir=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--target" ]; then
      targets+=("$2")
      shift 2
    else
      options+=("$1")
      shift
    fi
  done
  local stamp="$dir/ky-configured-with"
  local wanted
  wanted=$(ky_configure_signature "${options[@]}")
  if [ ! -f "$dir/build.ninja" ] || [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$stamp" ] \
     || [ "$dir/CMakeCache.txt" -nt "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    # A configure that fails half-way must not leave a stamp that skips the next one.
    rm -f "$stamp"
    cmake -S "$KY_ROOT" -B "$dir" -G Ninja "${options[@]}"
    printf '%s\n' "$wanted" >"$stamp"
  fi
  cmake --build "$dir" -j "$(ky_jobs)" ${targets[@]+--target "${targets[@]}"}
}

# What a configure depends on besides the CMakeLists.txt files: the options, the source folder,
# and the compiler and launcher settings cmake reads from the environment on its first run.
ky_configure_signature() {
  printf 'source %s\n' "$KY_ROOT"
  printf 'option %s\n' "$@"
  local v
  for v in CC CXX CFLAGS CXXFLAGS LDFLAGS CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER; do
    printf 'env %s=%s\n' "$v" "${!v-}"
  done
}
