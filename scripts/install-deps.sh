#!/bin/sh
# Installs every build and test dependency on Debian 12. Safe to run again.
set -eu

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

PACKAGES="
build-essential cmake ninja-build pkg-config git ccache
clang clang-format libclang-rt-14-dev
qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libxkbcommon-dev
qt6-multimedia-dev qt6-charts-dev qt6-l10n-tools
libqt6sql6-sqlite
gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad dbus xdg-utils pulseaudio
libsqlite3-dev sqlite3 zlib1g-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
libtag1-dev libcdio-dev libxlsxwriter-dev
libnautilus-extension-dev libglib2.0-dev libglib2.0-bin
ffmpeg lame flac wavpack musepack-tools python3-mutagen
xvfb xauth imagemagick xdotool poppler-utils
librsvg2-bin scdoc groff-base bash-completion appstream desktop-file-utils
dpkg-dev fakeroot file lintian
beets time strace
"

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
