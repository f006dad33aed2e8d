# bash completion for corvalis-cli
# The commands and their options come from the program's own help, so they never drift.

_corvalis_cli() {
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        local commands
        commands=$("$1" help 2>/dev/null | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
        COMPREPLY=($(compgen -W "help $commands" -- "$cur"))
        return
    fi

    case $prev in
        --catalog)
            _filedir qvr
            return
            ;;
        --output | --lyrics-file | --add-picture | --system-root)
            _filedir
            return
            ;;
        --device)
            _filedir cue
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "csv tsv xlsx m3u pls" -- "$cur"))
            return
            ;;
        --folder)
            _filedir -d
            return
            ;;
        --media)
            COMPREPLY=($(compgen -W "all audio video" -- "$cur"))
            return
            ;;
        --range)
            COMPREPLY=($(compgen -W "all available" -- "$cur"))
            return
            ;;
        --by)
            if [[ $command == stats ]]; then
                COMPREPLY=($(compgen -W "artist album year genre bitrate freq" -- "$cur"))
                return
            fi
            COMPREPLY=($(compgen -W "title artist album name comment bitrate freq size" -- "$cur"))
            return
            ;;
        --types | --columns | --title | --artist | --album | --album-artist | --genre | \
            --comment | --composer | --lyrics | --name | --year | --track | --rating | --mood | \
            --tempo | --category | --at | --delete-picture | --kind | --*-from | --*-to)
            return
            ;;
    esac

    if [[ $command == help ]]; then
        local commands
        commands=$("$1" help 2>/dev/null | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi

    if [[ $cur == -* ]]; then
        local options
        options=$("$1" help "$command" 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi

    case $command in
        scan) _filedir -d ;;
        disks) COMPREPLY=($(compgen -W "delete purge-missing hide show" -- "$cur")) ;;
        playlist)
            local verb="" j
            for ((j = i + 1; j < cword; j++)); do
                [[ ${words[j]} != -* && ${words[j - 1]} != --catalog && ${words[j - 1]} != --at ]] &&
                    verb=${words[j]} && break
            done
            if [[ -z $verb ]]; then
                COMPREPLY=($(compgen -W "show add remove move save new" -- "$cur"))
            else
                _filedir
            fi
            ;;
        read | tag | set) _filedir ;;
    esac
} &&
    complete -F _corvalis_cli corvalis-cli
