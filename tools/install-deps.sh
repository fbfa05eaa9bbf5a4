#!/usr/bin/env bash
# Installs the Debian packages Bellwyn needs to build, run and test.
# Only missing packages are installed; apt-get update runs once when needed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc qt6-l10n-tools qt6-translations-l10n
  libxlsxwriter-dev libzip-dev libssh-dev libssl-dev openssh-server
  unixodbc unixodbc-dev odbcinst tdsodbc libsqliteodbc libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth locales
  fonts-liberation2 poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests also run under a German locale, as the program does on its users'
# desktops: number formats must not depend on it.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i '/^# *de_DE.UTF-8 UTF-8/s/^# *//' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
fi
