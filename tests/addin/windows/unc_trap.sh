#!/bin/sh
# Makes the share name \\velmorhost\share\x lead to a live serial line under Wine, then runs
# COMMAND: Wine maps UNC names to the prefix's dosdevices/unc folder, and there the trap is a
# link to the device of PORT (from WINE_RUN_PORTS, as pty_relay gives it). A reader that
# opened such a name would claim that line. The link is removed when COMMAND ends.
#   unc_trap.sh PORT PREFIX -- COMMAND [ARGS...]
set -u
[ $# -ge 4 ] && [ "$3" = "--" ] || { echo "usage: unc_trap.sh PORT PREFIX -- COMMAND..." >&2; exit 2; }
port=$1
prefix=$2
shift 3
device=
for mapping in ${WINE_RUN_PORTS:-}; do
    [ "${mapping%%=*}" = "$port" ] && device=${mapping#*=}
done
[ -n "$device" ] || { echo "unc_trap: $port is not in WINE_RUN_PORTS" >&2; exit 1; }
share=$prefix/dosdevices/unc/velmorhost/share
mkdir -p "$share" && ln -sfn "$device" "$share/x" || exit 1
"$@"
rc=$?
rm -f "$share/x"
exit $rc
