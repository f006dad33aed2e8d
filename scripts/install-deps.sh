#!/bin/sh
# Installs the dependencies on Debian 12. Safe to run again.
#   install-deps.sh       everything the tests, benchmarks, fuzzing and packaging need
#   install-deps.sh run   only what building and running the programs needs (scripts/run.sh)
set -eu

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

# Building the programs and their data (icons, manual pages).
RUN_PACKAGES="
build-essential cmake ninja-build pkg-config ccache python3
qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libxkbcommon-dev
qt6-multimedia-dev qt6-charts-dev
gstreamer1.0-plugins-base gstreamer1.0-plugins-good
libsqlite3-dev zlib1g-dev libtag1-dev libcdio-dev libxlsxwriter-dev
libnautilus-extension-dev libglib2.0-dev
librsvg2-bin scdoc
"

# Tests, fixtures, sanitizers and fuzzing, benchmarks, packaging; locales for the locale runs.
TEST_PACKAGES="
git clang clang-format libclang-rt-14-dev
qt6-l10n-tools libqt6sql6-sqlite
gstreamer1.0-libav gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad
dbus xdg-utils pulseaudio libglib2.0-bin locales
sqlite3 libgtest-dev libgmock-dev googletest libbenchmark-dev
ffmpeg lame flac wavpack musepack-tools python3-mutagen
xvfb xauth imagemagick xdotool poppler-utils
groff-base bash-completion appstream desktop-file-utils
dpkg-dev fakeroot file lintian
beets time strace
"

case "${1:-all}" in
run) PACKAGES=$RUN_PACKAGES ;;
all) PACKAGES="$RUN_PACKAGES $TEST_PACKAGES" ;;
*)
    echo "usage: $0 [run|all]" >&2
    exit 2
    ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    # shellcheck disable=SC2086
    $SUDO apt-get install -y --no-install-recommends $missing
fi
