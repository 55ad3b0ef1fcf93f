#!/usr/bin/env bash
# Installs what Mapwright needs to build and test on Debian 12, only where it is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache clang-format
  qt6-base-dev libssl-dev zlib1g-dev libminizip-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libshp-dev libfreetype-dev fonts-dejavu-core libusb-1.0-0-dev libsecret-1-dev libdw-dev
  libgtest-dev libgmock-dev libbenchmark-dev libimage-exiftool-perl libjpeg-turbo-progs
  locales libxml2-utils openssl python3-minimal python3-pil gdal-bin proj-bin unzip poppler-utils
  gpsbabel nodejs xvfb x11-apps libxcb1-dev chromium xdotool strace qt6-webengine-dev openbox
  # Peer libraries for bench/peers only (the program never links them): cairo, and Mesa's
  # llvmpipe through EGL.
  libcairo2-dev libegl-dev libgl-dev libopengl-dev libgl1-mesa-dri
)

# One query for every package and no process per package: this runs at every start.
declare -A installed=()
while read -r name want ok state; do
  [ "$want $ok $state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests run some cases under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "warning: could not generate de_DE.UTF-8"
fi
