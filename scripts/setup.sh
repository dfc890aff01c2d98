#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo run need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential g++-multilib cmake ninja-build pkg-config ccache libbenchmark-dev
  qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev
  qtmultimedia5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls2
  qml-module-qtquick-layouts qml-module-qtgraphicaleffects qml-module-qtquick-templates2
  qml-module-qttest qml-module-qtmultimedia qmlscene qml-module-qt-labs-platform qml-module-qtqml-models2
  qt5-image-formats-plugins
  libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libspdlog-dev libfmt-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
  p7zip-full python3 qemu-user e2fsprogs
  xvfb xauth libgl1-mesa-dri mesa-utils libxcb1-dev libxcb-damage0-dev
  fonts-noto-cjk fonts-noto-cjk-extra fonts-roboto-unhinted fontconfig
)

bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"
