#!/usr/bin/env bash
# Builds the Debian package the way Debian does (dpkg-buildpackage with the
# debhelper rules in debian/) from a clean copy of the committed sources and
# checks it with lintian. The package and the lintian report land in
# $LEXORIA_PACKAGE_DIR (default: build-package/ in the source tree); any
# lintian error or warning fails the run.
#   bash scripts/package.sh && sudo apt install ./build-package/lexoria_*.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${LEXORIA_PACKAGE_DIR:-$here/build-package}

tools=(build-essential debhelper dpkg-dev lintian fakeroot)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -ne 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
# The build dependencies are the ones debian/control names; the project's
# own list installs them.
bash "$here/scripts/install-deps.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only what is committed goes in: no build folder, no local edits.
mkdir "$work/lexoria"
git -C "$here" archive HEAD | tar -x -C "$work/lexoria"
(
    cd "$work/lexoria"
    dpkg-checkbuilddeps
    DEB_BUILD_OPTIONS="parallel=${LEXORIA_JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1 ||
        { tail -n 15 "$work/build.log" | cut -c1-300 >&2; exit 1; }
)

mkdir -p "$out"
rm -f "$out"/lexoria_*.deb "$out"/lexoria-dbgsym_*.deb "$out"/lexoria_*.changes "$out"/lexoria_*.buildinfo
cp "$work"/lexoria_*.deb "$work"/lexoria_*.changes "$work"/lexoria_*.buildinfo "$out"/
cp "$work"/lexoria-dbgsym_*.deb "$out"/ 2>/dev/null || true
cp "$work/build.log" "$out/build.log"

# Informational tags are shown too; errors and warnings fail the run.
lintian --info --display-info --fail-on error,warning "$out"/lexoria_*.changes |
    tee "$out/lintian.txt"
echo "Package: $(ls "$out"/lexoria_*.deb | grep -v dbgsym)"
