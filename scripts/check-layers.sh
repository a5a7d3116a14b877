#!/usr/bin/env bash
# Fails if a source file includes a header it may not use. The library's
# layers point only down:
#   src/common < src/rdfdb < src/metadata < src/path
# (a layer includes its own headers, lower layers' and include/). Colvane
# (src/columns) and the command line (cli/) use VesmerLib only through
# include/vesmerlib.h; besides their own headers they include just the
# helpers they link as a library of their own, vesmer_helpers
# (src/common/memory.h, text.h, tick_count.h); the command line also uses
# the RDF reader it shares with the server (rdf/), which includes nothing of
# the project but its own headers, and Colvane's registry names
# (src/columns/registry_names.h, constants that include nothing).
#
# Each "quoted" include is looked up as the compiler does (the including
# file's folder first, then include/ and src/); system headers are not
# checked.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
    case $1 in
    common) echo 1 ;;
    rdfdb) echo 2 ;;
    metadata) echo 3 ;;
    path) echo 4 ;;
    *) echo 0 ;;
    esac
}

# The folder a project file belongs to: a layer, columns, cli or include.
owner() {
    case $1 in
    src/*/*) local rest=${1#src/}; echo "${rest%%/*}" ;;
    include/*) echo include ;;
    cli/*) echo cli ;;
    rdf/*) echo rdf ;;
    *) echo other ;;
    esac
}

resolve() { # FILE INCLUDE: the project file it names, or nothing
    local dir candidate
    dir=$(dirname "$1")
    for candidate in "$dir/$2" "include/$2" "src/$2" "$2"; do
        if [ -f "$candidate" ]; then
            realpath --relative-to=. -m "$candidate"
            return
        fi
    done
}

allowed() { # FROM-FOLDER TARGET-FILE
    local to
    to=$(owner "$2")
    [ "$to" = include ] && return 0
    [ "$to" = "$1" ] && return 0
    case $1 in
    common | rdfdb | metadata | path)
        [ "$(rank "$to")" -gt 0 ] && [ "$(rank "$to")" -le "$(rank "$1")" ] ;;
    columns)
        [ "$2" = src/common/memory.h ] || [ "$2" = src/common/text.h ] || [ "$2" = src/common/tick_count.h ] ;;
    cli)
        [ "$2" = src/common/memory.h ] || [ "$2" = src/common/text.h ] || [ "$to" = rdf ] ||
            [ "$2" = src/columns/registry_names.h ] ;;
    *) return 1 ;;
    esac
}

status=0
while IFS= read -r file; do
    from=$(owner "$file")
    while IFS= read -r included; do
        target=$(resolve "$file" "$included")
        [ -n "$target" ] || continue
        if ! allowed "$from" "$target"; then
            echo "$file: includes $target, which $from may not use"
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard 'src/*.cpp' 'src/*.h' 'cli/*.cpp' 'cli/*.h' 'rdf/*.cpp' 'rdf/*.h')

if [ "$status" -eq 0 ]; then
    echo "layers: every include points down"
fi
exit $status
