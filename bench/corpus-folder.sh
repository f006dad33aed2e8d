# Sourced by the corpus makers: empties OUT for a new corpus, refusing a folder another tool made
# (one without the marker file MARK), and sets SRC to a scratch folder removed on exit.
fresh_corpus_folder() {
    local out=$1 mark=$2
    if [ -e "$out" ]; then
        if [ ! -e "$out/$mark" ]; then
            echo "$out exists and was not made by this script; not touching it" >&2
            exit 1
        fi
        rm -rf "${out:?}"
    fi
    mkdir -p "$out"
    touch "$out/$mark"
    SRC=$(mktemp -d)
    trap 'rm -rf "$SRC"' EXIT
}
