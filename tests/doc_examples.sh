#!/usr/bin/env bash
# Runs the shell examples of the README and the man page as they are written.
#   tests/doc_examples.sh run BINDIR SOURCE_DIR FILE...
#   tests/doc_examples.sh build SOURCE_DIR
#
# An example is a ```sh block of a Markdown file, or a .nf ... .fi block
# between .RS and .RE of a manual page. The line right before it may mark
# it (in Markdown an HTML comment, in roff a comment line):
#   example: needs TOOL...   run only where every TOOL is on PATH
#                            (python3:MODULE: python3 that imports MODULE)
#   example: build           a build of the tree: the build mode runs it
#                            in a fresh copy of the sources
#   example: ci (...)        a command .ci/run runs itself, as it says
#   example: skip (...)      never run here, for the reason it gives
# The run mode runs every other block in a scratch folder of its own, with
# BINDIR first on PATH and sample pictures under the names the examples
# use, as `bash -e -o pipefail`. Every block that is not run is listed,
# with its reason. Exit status 1 when any block run fails.
set -euo pipefail

mode=$1
shift

# Prints each block as: FILE:LINE<TAB>MARK, then its lines, then a line
# holding only a NUL-free end mark.
blocks() {
    local file=$1
    case $file in
        *.md)
            awk -v f="$file" '
                /^<!-- example: .* -->$/ { mark = $0; sub(/^<!-- example: /, "", mark); sub(/ -->$/, "", mark); next }
                /^```sh$/ { print f ":" NR "\t" mark; inside = 1; mark = ""; next }
                inside && /^```$/ { print "\036"; inside = 0; next }
                inside { print; next }
                { mark = "" }' "$file" ;;
        *)
            # roff: undo the escapes the examples use.
            awk -v f="$file" '
                /^\.\\" example: / { mark = $0; sub(/^\.\\" example: /, "", mark); next }
                /^\.RS$/ { next }
                /^\.nf$/ { print f ":" NR "\t" mark; inside = 1; mark = ""; next }
                inside && /^\.fi$/ { print "\036"; inside = 0; next }
                inside {
                    line = $0
                    gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\e/, "\\", line)
                    print line; next
                }
                { mark = "" }' "$file" ;;
    esac
}

have() {
    local tool
    for tool in "$@"; do
        case $tool in
            python3:*) python3 -c "import ${tool#python3:}" 2>/dev/null || return 1 ;;
            *) command -v "$tool" >/dev/null || return 1 ;;
        esac
    done
}

# The pictures the examples name, all 64 x 64 so that any two combine.
samples() {
    local examples=$1 dir=$2
    cp "$examples/gradient24.bmp" "$dir/photo.bmp"
    cp "$examples/gradient24.bmp" "$dir/a.bmp"
    cp "$examples/rings32.bmp" "$dir/b.bmp"
    cp "$examples/square24.bmp" "$dir/in.bmp"
    cp "$examples/disc1.bmp" "$dir/mask.bmp"
    cp "$examples/gradient24.bmp" "$dir/frame1.bmp"
    cp "$examples/rings32.bmp" "$dir/frame2.bmp"
    local png
    for png in photo a in; do
        if have bmptopnm pnmtopng; then
            bmptopnm "$dir/$png.bmp" 2>/dev/null | pnmtopng >"$dir/$png.png" 2>/dev/null
        elif have convert; then
            convert "$dir/$png.bmp" "$dir/$png.png"
        fi
    done
}

if [[ $mode == run ]]; then
    bindir=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
    shift 2
    export PATH="$bindir:$PATH"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    ran=0 failed=0 n=0
    for file in "$@"; do
        label="" mark="" body=""
        while IFS= read -r line; do
            if [[ -z $label ]]; then
                label=${line%%$'\t'*} mark=${line#*$'\t'} body=""
                continue
            fi
            if [[ $line != $'\036' ]]; then
                body+="$line"$'\n'
                continue
            fi
            n=$((n + 1))
            where="${label#"$source"/}"
            case $mark in
                "") ;;
                needs\ *)
                    # shellcheck disable=SC2086 # one word per tool
                    if ! have ${mark#needs }; then
                        echo "SKIPPED $where: needs ${mark#needs } (not all installed)"
                        label=""
                        continue
                    fi ;;
                *)
                    echo "NOT RUN HERE $where: $mark"
                    label=""
                    continue ;;
            esac
            dir=$scratch/$n
            mkdir -p "$dir"
            samples "$source/examples" "$dir"
            if (cd "$dir" && bash -e -o pipefail -c "$body" </dev/null >"$scratch/$n.out" 2>"$scratch/$n.err"); then
                echo "ran $where"
                ran=$((ran + 1))
            else
                echo "FAILED $where (status $?):"
                printf '%s' "$body" | sed 's/^/    /'
                sed 's/^/    stderr: /' "$scratch/$n.err"
                failed=$((failed + 1))
            fi
            label=""
        done < <(blocks "$file")
    done
    echo "$ran examples ran, $failed failed"
    ((ran > 0)) || { echo "no example found"; exit 1; }
    ((failed == 0))
elif [[ $mode == build ]]; then
    # The build examples, each in a fresh copy of the tree (no build folder).
    source=$(cd "$1" && pwd)
    copy=$(mktemp -d)
    trap 'rm -rf "$copy"' EXIT
    n=0
    label=""
    while IFS= read -r line; do
        if [[ -z $label ]]; then
            label=${line%%$'\t'*} mark=${line#*$'\t'} body=""
            continue
        fi
        if [[ $line != $'\036' ]]; then
            body+="$line"$'\n'
            continue
        fi
        if [[ $mark == build ]]; then
            n=$((n + 1))
            tree=$copy/$n
            mkdir -p "$tree"
            (cd "$source" && git ls-files -z | xargs -0 cp --parents -t "$tree")
            echo "== ${label#"$source"/}, in a fresh copy of the tree"
            (cd "$tree" && bash -e -o pipefail -c "$body")
            # The program alone: no test program was built.
            if [[ -e $tree/build/tests/rastrel_tests ]]; then
                echo "${label#"$source"/}: the build made the tests too"
                exit 1
            fi
        fi
        label=""
    done < <(blocks "$source/README.md")
    ((n > 0)) || { echo "no build example in README.md"; exit 1; }
else
    echo "usage: $0 run BINDIR SOURCE_DIR FILE... | build SOURCE_DIR" >&2
    exit 2
fi
