#!/usr/bin/env bash
# Installs, by Debian package name, whatever building, running and testing
# Lexoria needs and the machine lacks. Safe to run again; does nothing when
# everything is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl1-mesa-dev
    qt6-tools-dev qt6-tools-dev-tools qt6-documentation-tools libqt6sql6-sqlite man-db
    libqt6svg6
    libgtest-dev libgmock-dev libbenchmark-dev icu-devtools
    xvfb xauth xfonts-base fonts-dejavu-core
    fiu-utils util-linux xclip
    desktop-file-utils appstream shared-mime-info xdg-utils librsvg2-bin
    poppler-utils gettext bash-completion
    emscripten node-acorn chromium chromium-driver python3-selenium
)

# Packages named on the command line are installed in place of the list
# (scripts/install-windows-deps.sh names its own).
if [ $# -gt 0 ]; then
    packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
