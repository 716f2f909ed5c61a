#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the local run need.
# Idempotent and quiet when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev lld valgrind clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-declarative-dev
  qt6-httpserver-dev libqt6sql6-sqlite libqt6svg6
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  # Qt's own file dialog (where no native one shows) lists folders with Qt.labs.folderlistmodel;
  # without it the dialog fails to load and takes the program down.
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qml6-module-qtcore qml6-module-qtqml qml6-module-qtqml-models
  qt6-declarative-dev-tools
  qt6-qpa-plugins libqt6opengl6-dev
  qcoro-qt6-dev qt6-multimedia-dev
  libssl-dev libvterm-dev qtkeychain-qt6-dev nlohmann-json3-dev libpsl-dev publicsuffix
  dbus dbus-x11 gnome-keyring libsecret-1-0 libsecret-tools
  xvfb xauth fonts-jetbrains-mono fonts-dejavu-core qt6-image-formats-plugins
  fonts-noto-core fonts-noto-color-emoji fonts-noto-cjk
  iproute2 procps curl xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
