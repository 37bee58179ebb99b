# bash completion for rastrel
#
#   rastrel DIST = not SRC
#   rastrel DIST = SRC1 OPE SRC2
#   rastrel DIST = SRC1 OPE :NUMBER
#   rastrel --explain DIST = ...   (any of the three)
#   rastrel --explain FILE...
#   with --any-bmp before either, or after --explain
#
# Word 1 is the destination, word 2 the "=", word 3 "not" or the first source,
# word 4 the source of the not form or the operator, word 5 the second source
# or the NUMBER.

# The *.bmp files (in any letter case) and the directories that start with
# $1; bash quotes them and gives the directories their slash.
_rastrel_bmp_files() {
    local name
    local -a found
    compopt -o filenames 2>/dev/null
    mapfile -t found < <(compgen -f -- "$1")
    for name in "${found[@]}"; do
        [[ -d $name || ${name,,} == *.bmp ]] && COMPREPLY+=("$name")
    done
}

# Every file name that starts with $1.
_rastrel_any_files() {
    local -a found
    compopt -o filenames 2>/dev/null
    mapfile -t found < <(compgen -f -- "$1")
    COMPREPLY+=("${found[@]}")
}

# The words of $2... that start with $1, letters compared in any case.
_rastrel_words() {
    local prefix=${1,,} word
    shift
    for word in "$@"; do
        [[ $word == "$prefix"* ]] && COMPREPLY+=("$word")
    done
}

_rastrel() {
    COMPREPLY=()
    local cword=$COMP_CWORD
    local -a words=("${COMP_WORDS[@]}")
    # With bash-completion loaded, rejoin the words that its default word
    # breaks split at '=' and ':' (as in a:b.bmp or :0x10).
    local cur
    if declare -F _get_comp_words_by_ref >/dev/null && [[ -n ${COMP_LINE-} ]]; then
        _get_comp_words_by_ref -n =: cur words cword
    fi
    cur=${words[cword]-}

    # The leading options, each once and in either order, are set aside.
    # After --explain: a calculation as without it, or any number of files.
    local explain=0 anybmp=0
    while ((cword >= 2)); do
        case ${words[1]} in
            --explain) ((!explain)) || break; explain=1 ;;
            --any-bmp) ((!anybmp)) || break; anybmp=1 ;;
            *) break ;;
        esac
        words=("${words[0]}" "${words[@]:2}")
        cword=$((cword - 1))
    done
    if ((explain)) && ((cword >= 3)) && [[ ${words[2]} != "=" ]]; then
        _rastrel_bmp_files "$cur"
        return 0
    fi

    case $cword in
        1)
            if [[ $cur == -* ]] && ((!explain || !anybmp)); then
                local -a options=()
                ((explain)) || options+=(--explain)
                ((anybmp)) || options+=(--any-bmp)
                ((explain || anybmp)) || options+=(--help --version)
                _rastrel_words "$cur" "${options[@]}"
            else
                _rastrel_any_files "$cur"
            fi
            ;;
        2)
            [[ -z $cur || $cur == "=" ]] && COMPREPLY=("=")
            ((explain)) && [[ $cur != "=" ]] && _rastrel_bmp_files "$cur"
            ;;
        3)
            [[ ${words[2]} == "=" ]] || return 0
            _rastrel_words "$cur" not
            _rastrel_any_files "$cur"
            ;;
        4)
            [[ ${words[2]} == "=" ]] || return 0
            if [[ ${words[3],,} == not ]]; then
                _rastrel_bmp_files "$cur"
            else
                _rastrel_words "$cur" and or exor add sub mul div cmp set
            fi
            ;;
        5)
            [[ ${words[2]} == "=" ]] || return 0
            case ${words[3],,}:${words[4],,} in
                not:*) ;;
                *:set) ;;
                *:and | *:or | *:exor | *:add | *:sub | *:mul | *:div | *:cmp)
                    [[ $cur == :* ]] || _rastrel_bmp_files "$cur"
                    ;;
            esac
            ;;
    esac
    return 0
}

complete -F _rastrel rastrel
