#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail

packages=(
  cmake ninja-build ccache clang lld libclang-rt-14-dev g++ libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core libfreetype-dev libpng-dev pkgconf locales
  shared-mime-info desktop-file-utils
  xvfb libx11-dev libxtst-dev libcrypt-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if ! command -v apt-get > /dev/null 2>&1; then
    echo "tools/install-deps.sh: missing ${missing[*]}, and apt-get, which installs them," \
         "is not here" >&2
    exit 1
  fi
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null 2>&1; then
      echo "tools/install-deps.sh: installing ${missing[*]} needs root or the program sudo" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
