#!/usr/bin/env bash
# Builds the Debian package build/package/servocfg_<version>_<arch>.deb from the install rules
# and checks it with lintian, which must report no error. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the package's path goes to standard output; everything else is shown on standard error.
scripts/setup.sh package >&2
scripts/build.sh >&2
rm -rf build/package
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/package/servocfg_*.deb)
echo "package: $deb" >&2
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends >&2
# Errors fail the script; warnings and notes are shown.
lintian --fail-on error --info "$deb" >&2
echo "$deb"
