#!/usr/bin/env bash
# Says whether the add-in opens a Linux port name, by its own rule, without opening anything:
# no longer than the path limit, an absolute path under /dev/ of plain ASCII, no part of it
# empty, "." or "..", links followed only while they stay inside /dev, at most eight folders
# on the way at once (/dev and those links lead through included), and a terminal device at
# the end (of the tty class in /sys, or on the pseudo-terminals' file system). The add-in also
# refuses a name that passes through a file system other than devtmpfs, tmpfs and devpts;
# this check leaves that to it.
#   tools/port_path.sh NAME
# Prints nothing and exits 0 for a name the add-in opens; otherwise says why not, exit 2.
set -euo pipefail
export LC_ALL=C

name=${1-}
refuse() { echo "$name is refused: $*" >&2; exit 2; }

# PATH_MAX, 4096 bytes, counts the terminator.
[ ${#name} -lt 4096 ] || refuse "longer than the path limit"
[[ $name == /dev/* ]] || refuse "not a path under /dev/"
[ -z "$(printf '%s' "$name" | tr -d '\001-\177')" ] || refuse "not plain ASCII"
case /${name#/dev/}/ in
    *//* | */./* | */../*) refuse "an empty, . or .. part" ;;
esac

split() { IFS=/ read -r -a parts <<<"$1"; }
split "${name#/dev/}"
pending=("${parts[@]}")
dir=/dev
node=
links=0
while [ ${#pending[@]} -gt 0 ]; do
    part=${pending[0]}
    pending=("${pending[@]:1}")
    case $part in
        '' | .) continue ;;
        ..) [ "$dir" != /dev ] || refuse "a link leads out of /dev"
            dir=${dir%/*}; continue ;;
    esac
    if [ -L "$dir/$part" ]; then
        links=$((links + 1))
        [ $links -le 40 ] || refuse "too many links"
        target=$(readlink -- "$dir/$part")
        if [[ $target == /* ]]; then
            [[ $target == /dev || $target == /dev/* ]] ||
                refuse "$dir/$part leads out of /dev (to $target)"
            dir=/dev
            target=${target#/dev}
        fi
        split "$target"
        pending=("${parts[@]}" "${pending[@]}")
    elif [ ${#pending[@]} -eq 0 ]; then
        node=$dir/$part
    elif [ -d "$dir/$part" ]; then
        dir=$dir/$part
        folders=${dir//[^\/]/}
        [ ${#folders} -le 8 ] || refuse "holds too many folders"
    else
        refuse "$dir/$part is no folder"
    fi
done

[ -n "$node" ] || refuse "it names a folder"
[ -e "$node" ] || refuse "$node does not exist"
[ -c "$node" ] || refuse "$node is not a device"
[ "$(stat -f -c %T "$node")" != devpts ] || exit 0
subsystem=$(readlink "/sys/dev/char/$(stat -c %Hr:%Lr "$node")/subsystem" || true)
[[ $subsystem == */tty ]] || refuse "$node is not a terminal device (${subsystem##*/} class)"
