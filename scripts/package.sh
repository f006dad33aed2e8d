#!/bin/sh
# Builds the Debian package: a release build for /usr with Debian's hardening flags in
# build-deb/, packed by CPack with its dependencies from dpkg-shlibdeps, then checked by lintian.
#   scripts/package.sh            -> build-deb/corvalis_<version>_<arch>.deb
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B build-deb -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_C_FLAGS="$cflags" \
    -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DCORVALIS_TESTS=OFF -DCORVALIS_BENCH=OFF
cmake --build build-deb -j"${JOBS:-$(nproc)}"
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB)

deb=$(ls build-deb/*.deb)
dpkg-deb -I "$deb"
# Errors fail the build; warnings are printed for the record.
lintian --fail-on error "$deb"
echo "$deb"
