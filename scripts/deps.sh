#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-svg-dev qt6-networkauth-dev libqt6svg6
  libopenimageio-dev libexiv2-dev libjpeg-dev libcurl4-openssl-dev qtkeychain-qt6-dev libgphoto2-dev libsane-dev liblcms2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus gnome-keyring libsecret-1-0 openssl xdg-utils python3-pyftpdlib python3-openssl
)
# Benchmark anchors, never linked into the editor: only with --bench.
if [ "${1:-}" = "--bench" ]; then PACKAGES+=(libvips-dev libopencv-dev libturbojpeg0-dev); fi
# Input events, screenshots, the clipboard and the metadata reader of the end-to-end checks: only with --e2e.
if [ "${1:-}" = "--e2e" ]; then PACKAGES+=(xdotool imagemagick exiv2 xclip python3); fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
