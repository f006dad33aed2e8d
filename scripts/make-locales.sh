#!/bin/sh
# Generates the locales the tests run in, where the system lacks them (tests only: the programs
# need none of them). Needs the locales package (scripts/install-deps.sh).
set -eu

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
for name in en_US de_DE tr_TR ru_RU; do
    lower=$(printf '%s.utf8' "$name" | tr 'A-Z' 'a-z')
    if ! printf '%s\n' "$have" | grep -qx "$lower"; then
        $SUDO localedef -i "$name" -c -f UTF-8 -A /usr/share/locale/locale.alias "$name.UTF-8"
    fi
done
