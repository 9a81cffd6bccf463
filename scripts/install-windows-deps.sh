#!/usr/bin/env bash
# Installs, by Debian package name, what the Windows build of the filter needs:
# the MinGW-w64 cross compiler (POSIX threads), CMake, Ninja and zip; with
# --wine also Wine, which runs its tests. Safe to run again; does nothing when
# everything is there.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix mingw-w64 cmake ninja-build zip)
if [ "${1:-}" = "--wine" ]; then
    packages+=(wine64 wine)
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
