#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Quillon need.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtermkey-dev libvterm-dev
  libboost-context-dev
  clang libclang-rt-14-dev
  libcdb-dev
  less
)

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
$sudo apt-get "${lock[@]}" update
$sudo apt-get "${lock[@]}" install -y --no-install-recommends "${missing[@]}"
