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
exec bash "$(dirname "$0")/install-deps.sh" "${packages[@]}"
