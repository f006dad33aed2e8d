#!/bin/bash
# Installs the build into a temporary prefix, moves that prefix elsewhere and runs the installed
# programs with the source and build trees hidden, as a user who installed a package would.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# DESTDIR as well, so that no install rule can reach the real system folders.
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/corvalis >"$work/install.log" ||
    fail "cmake --install: $(cat "$work/install.log")"
[ "$(ls "$work/stage")" = opt ] || fail "files installed outside the prefix: $(ls "$work/stage")"
mv "$work/stage/opt/corvalis" "$work/moved"
prefix="$work/moved"

for f in bin/corvalis bin/corvalis-cli bin/tresset \
    share/corvalis/blank.dat share/corvalis/data.par share/corvalis/English.lng \
    share/corvalis/English.html share/applications/corvalis.desktop \
    share/applications/tresset.desktop share/mime/packages/corvalis-catalogue.xml \
    share/metainfo/example.tolvane.Corvalis.metainfo.xml \
    share/icons/hicolor/scalable/apps/corvalis.svg; do
    [ -s "$prefix/$f" ] || fail "not installed: $f"
done
for size in 16 22 24 32 48 64 128 256; do
    for icon in corvalis tresset; do
        png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
        [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] ||
            fail "icon $icon at $size: $(identify "$png" 2>&1)"
    done
done
# Every upgrade script the catalogue can ask for.
grep -o '"update[0-9]*\.par"' "$source/src/store/schema_steps.def" | tr -d '"' |
    while read -r script; do
        [ -s "$prefix/share/corvalis/$script" ] || fail "not installed: $script"
    done
if [ -n "$(find "$build" -maxdepth 2 -name 'libplinket.so' -print -quit)" ]; then
    [ -n "$(find "$prefix/lib" -name libplinket.so)" ] || fail "libplinket.so not installed"
fi

# The manual's pictures lie beside it.
grep -o 'src="[^"]*"' "$prefix/share/corvalis/English.html" | cut -d'"' -f2 | while read -r image; do
    [ -s "$prefix/share/corvalis/$image" ] || fail "the manual's $image is not installed"
done

desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >"$work/as.log" ||
    fail "appstreamcli validate: $(cat "$work/as.log")"

# What the installed programs get to work on, copied before the trees are hidden.
mkdir -p "$work/music" "$work/home"
cp "$source/tests/data/readers/mp3/id3v23_with_v1.mp3" "$work/music/"
cp "$source/tests/data/readers/flac/blocks.flac" "$work/music/"
find "$prefix" -type f -exec md5sum {} + | sort >"$work/before.sum"

# Runs a command with the source and build trees out of reach, in a clean environment.
hidden() {
    unshare --mount --propagation private /bin/sh -c '
        mount -t tmpfs none "$1" && mount -t tmpfs none "$2" || exit 99
        shift 2
        exec "$@"' sh "$build" "$source" \
        env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 \
        XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
        XDG_RUNTIME_DIR="$work/home/run" ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}
mkdir -p "$work/home/run"
chmod 700 "$work/home/run"
cd "$work"

hidden /bin/sh -c '[ ! -e "$1" ]' sh "$source/CMakeLists.txt" || fail "the source tree is still visible"
cli="$prefix/bin/corvalis-cli"
hidden "$cli" scan --catalog "$work/test.qvr" "$work/music" >"$work/scan.out" 2>&1 ||
    fail "scan: $(cat "$work/scan.out")"
hidden "$cli" read "$work/music/id3v23_with_v1.mp3" >"$work/read.out" 2>&1 ||
    fail "read: $(cat "$work/read.out")"
grep -qx "title: *Both Tags" "$work/read.out" || fail "read shows no title: $(cat "$work/read.out")"
hidden "$cli" search --catalog "$work/test.qvr" --name blocks --paths >"$work/search.out" 2>&1 ||
    fail "search: $(cat "$work/search.out")"
[ "$(cat "$work/search.out")" = "$work/music/blocks.flac" ] ||
    fail "search found: $(cat "$work/search.out")"
# The default catalogue lives in the user's data folder, never beside the program.
hidden "$cli" scan "$work/music" >"$work/scan2.out" 2>&1 ||
    fail "scan into the default catalogue: $(cat "$work/scan2.out")"
hidden "$cli" catalog >"$work/catalog.out" 2>&1 || fail "catalog: $(cat "$work/catalog.out")"
grep -q "$work/home/data/Corvalis/media.qvr" "$work/catalog.out" ||
    fail "default catalogue: $(cat "$work/catalog.out")"

# Manual pages: groff renders them without a warning, and corvalis-cli's names every command.
for page in corvalis corvalis-cli tresset; do
    gz="$prefix/share/man/man1/$page.1.gz"
    [ -s "$gz" ] || fail "no manual page $page(1)"
    warnings=$(zcat "$gz" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff failed on $page(1)"
    [ -z "$warnings" ] || fail "$page(1): $warnings"
done
commands=$(hidden "$cli" help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ "$(echo "$commands" | wc -l)" -ge 14 ] || fail "help lists: $commands"
for c in $commands; do
    zcat "$prefix/share/man/man1/corvalis-cli.1.gz" | grep -qx "\.SS $c" ||
        fail "corvalis-cli(1) has no section for $c"
done

# Completion as bash-completion loads it: commands, a command's options, catalogue files.
mkdir -p "$work/pick/sub"
touch "$work/pick/one.qvr" "$work/pick/two.qvr" "$work/pick/notes.txt"
complete_line() {
    hidden /bin/bash -c '
        . /usr/share/bash-completion/bash_completion
        . "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _corvalis_cli "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' sh \
        "$prefix/share/bash-completion/completions/corvalis-cli" "$cli" "$@"
}
[ "$(complete_line sc)" = scan ] || fail "completing sc: $(complete_line sc)"
[ "$(complete_line help pl | tr '\n' ' ')" = "playlist playlists " ] ||
    fail "completing help pl: $(complete_line help pl)"
[ "$(complete_line scan --ca)" = --catalog ] || fail "completing scan --ca: $(complete_line scan --ca)"
[ "$(complete_line dupes --by ti)" = title ] || fail "completing --by ti"
picked=$(complete_line search --catalog "$work/pick/" | tr '\n' ' ')
[ "$picked" = "$work/pick/one.qvr $work/pick/sub $work/pick/two.qvr " ] ||
    fail "completing --catalog: $picked"

# Tresset on a virtual screen: a click on Corvalis's row starts the installed corvalis.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
hidden "$prefix/bin/tresset" >"$work/tresset.log" 2>&1 &
launcher=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Tresset' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "tresset shows no window: $(cat "$work/tresset.log")"
# Corvalis's description lies below the tag editor's five lines.
xdotool mousemove --window "$window" 150 220 click 1
started=""
for _ in $(seq 100); do
    # (find complains of processes that end while it looks.)
    started=$({ find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$prefix/bin/corvalis" \
        2>/dev/null || true; } | cut -d/ -f3 | head -n1)
    [ -n "$started" ] && break
    sleep 0.1
done
[ -n "$started" ] && kill "$started"
kill "$launcher" 2>/dev/null || true
[ -n "$started" ] || fail "tresset did not start the installed corvalis: $(cat "$work/tresset.log")"

find "$prefix" -type f -exec md5sum {} + | sort >"$work/after.sum"
diff "$work/before.sum" "$work/after.sum" >/dev/null || fail "the installed files changed"
[ "$(find "$prefix" -newer "$work/before.sum" | head -n1)" = "" ] ||
    fail "written into the installed tree: $(find "$prefix" -newer "$work/before.sum")"
echo "installed programs ran from $prefix"
