#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Quillon need.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtermkey-dev libvterm-dev
  libncurses-dev ncurses-base
  libboost-context-dev
  clang libclang-rt-14-dev
  libcdb-dev libsqlite3-dev
  zlib1g-dev libcmark-dev
  less
)

# `install-deps.sh aarch64` installs instead what cross-building for 64-bit ARM and running
# its tests under qemu need: the cross compiler and the target's libraries as multiarch
# packages (the build machine's own packages come from a plain run).
foreign=""
if [ "${1:-}" = aarch64 ]; then
  foreign=arm64
  packages=(
    g++-aarch64-linux-gnu qemu-user
    libboost-context-dev:arm64 libtermkey-dev:arm64 libgtest-dev:arm64 libvterm-dev:arm64
    zlib1g-dev:arm64 libcmark-dev:arm64 libncurses-dev:arm64 libsqlite3-dev:arm64
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt run (a second build on this machine) instead of failing on its lock.
lock=(-o DPkg::Lock::Timeout=600)
if [ -n "$foreign" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
  $sudo dpkg --add-architecture "$foreign"
fi
$sudo apt-get "${lock[@]}" update
$sudo apt-get "${lock[@]}" install -y --no-install-recommends "${missing[@]}"
