#!/bin/bash
# Remakes the screenshots of the manual (data/manual/*.png) from the built programs on a virtual
# screen: a private X server, settings and data folders of a throw-away home, sample music made
# by ffmpeg and catalogued by corvalis-cli, then each window opened by keys and mouse as a user
# would and grabbed with ImageMagick's import. Run it after a window changes.
#   scripts/manual-screenshots.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$(realpath "${1:-build}")/bin
out=$root/data/manual
display=:79

work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$out"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVALIS_PROGRAM_DIR SESSION_MANAGER
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb

# Six tones with the tags of a small collection; the MP3s carry a cover picture.
music=$work/Music
convert -size 240x240 gradient:'#2478aa-#ffb020' "$work/cover.png"
i=0
while IFS='|' read -r artist album year genre title ext; do
    i=$((i + 1))
    mkdir -p "$music/$artist/$album"
    cover=()
    [ "$ext" = mp3 ] && cover=(-i "$work/cover.png" -map 0 -map 1 -c:v png -disposition:v attached_pic)
    ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=$((220 + i * 55)):duration=$((60 + i * 17))" \
        "${cover[@]}" -ac 2 -metadata title="$title" -metadata artist="$artist" \
        -metadata album="$album" -metadata date="$year" -metadata genre="$genre" \
        -metadata track="$i" "$music/$artist/$album/0$i $title.$ext"
done <<'EOF'
Lena Brook|Harbour Lights|2019|Folk|Morning Tide|mp3
Lena Brook|Harbour Lights|2019|Folk|Salt and Rope|mp3
Lena Brook|Harbour Lights|2019|Folk|Lanterns|flac
The Quiet Orbit|Signals|2021|Electronic|Low Earth|ogg
The Quiet Orbit|Signals|2021|Electronic|Telemetry|mp3
Amaro Trio|Night Market|2016|Jazz|Blue Stalls|flac
EOF
"$bin/corvalis-cli" scan "$music" >/dev/null 2>&1

Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

# The id of a window whose title matches, once it is shown.
window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1) && [ -n "$id" ] &&
            echo "$id" && return
        sleep 0.1
    done
    echo "no window '$1'" >&2
    return 1
}

# A window grabbed small: at most 680 pixels wide, 32 colours.
shot() {
    local id=$1 name=$2
    sleep 0.8
    import -window "$id" "$work/$name.png"
    convert "$work/$name.png" -resize '680x>' -colors 32 -strip "PNG8:$out/$name.png"
    echo "$name.png"
}

keys() {
    xdotool key --delay 150 "$@"
    sleep 0.5
}

visible() {
    xdotool search --onlyvisible --name . 2>/dev/null | sort
}

# Sends keys and prints the window they opened (the last one shown that was not there before).
opens() {
    local before=$work/before id
    visible >"$before"
    keys "$@"
    for _ in $(seq 100); do
        id=$(visible | comm -13 "$before" - | tail -n1)
        [ -n "$id" ] && echo "$id" && return
        sleep 0.1
    done
    import -window root "$work/failed.png"
    echo "no window opened by $*" >&2
    return 1
}

# Grabs the window the keys open, then closes it with Esc.
dialog() {
    local name=$1 id
    shift
    id=$(opens "$@")
    shot "$id" "$name"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    keys Escape
    xdotool windowfocus --sync "$main"
}

dbus-run-session -- "$root/scripts/null-sink.sh" "$bin/corvalis" >"$work/corvalis.log" 2>&1 &
main=$(window '^Corvalis Pro')
# Windows without a window manager: the main one at the corner, the small ones beside it.
xdotool windowmove "$main" 0 0 windowsize "$main" 1000 640
for small in '^Album art' '^Lyrics'; do
    if id=$(xdotool search --onlyvisible --name "$small" 2>/dev/null | head -n1) && [ -n "$id" ]; then
        xdotool windowmove "$id" 1100 0
    fi
done
xdotool windowfocus --sync "$main"
shot "$main" main-start

# The collection: an album of the artists' tree and its files.
xdotool mousemove 60 137 click 1
keys Home Down Down Right Down Down Right Down
shot "$main" main-collection

# A file of the list, then the windows of the Edit and File menus.
xdotool mousemove 300 118 click 1
dialog tag-editor alt+e t
dialog playlists alt+e p
dialog references alt+e Down Down Return
dialog formats alt+e f
dialog options alt+e Up Return
# The disks window listing the catalogue's disks rather than this machine's mounts.
id=$(opens alt+f s)
keys Down
shot "$id" disks
keys Escape
xdotool windowfocus --sync "$main"

# The grid's header menu opens the column order.
xdotool mousemove 300 94 click 3
sleep 0.5
dialog columns Down Return

# The pictures of the file, beside the main window.
if id=$(xdotool search --onlyvisible --name '^Album art' 2>/dev/null | head -n1) && [ -n "$id" ]; then
    shot "$id" pictures
fi

# The search and duplicates pages beside the tree.
xdotool mousemove 118 97 click 1
shot "$main" main-search
xdotool mousemove 190 97 click 1
shot "$main" main-duplicates

# The statistics and reports of the Reports menu.
dialog statistics alt+r Return
# The report window opens maximised under a window manager; here it is given a page's room.
id=$(opens alt+r Down Return)
xdotool windowmove "$id" 0 0 windowsize "$id" 900 860
sleep 1.5
shot "$id" reports
keys Escape
xdotool windowfocus --sync "$main"

dialog about alt+h a

"$bin/tresset" >"$work/tresset.log" 2>&1 &
shot "$(window '^Tresset')" tresset
kill $! 2>/dev/null || true
