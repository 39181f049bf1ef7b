#!/usr/bin/env bash
# The demo: barcodes from a scanner appear on a web page in headless Chromium, through the
# test extension and the Chrome host, and in this terminal. Sets up a fresh Debian 12
# machine, builds the linux64 preset, then runs.
#   tools/demo.sh [--no-browser] [--screenshot FILE.png] [DEVICE]
# Without DEVICE a simulated scanner (a pty) is fed sample codes; with one, e.g. /dev/ttyUSB0,
# the real scanner's codes are shown until Ctrl-C. --no-browser talks to the host directly
# through its pipes as the extension it was built for and prints every externalEvent, for
# machines without Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

args=()
browser=1
while [ $# -gt 0 ]; do
    case $1 in
        --no-browser) browser=0; args+=(--no-browser) ;;
        --screenshot) [ $# -ge 2 ] || { echo "demo: --screenshot needs a file" >&2; exit 2; }
                      args+=(--screenshot "$(realpath -m "$2")"); shift ;;
        -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
        -*) echo "demo: unknown option $1" >&2; exit 2 ;;
        *)  # the add-in opens only a terminal device under /dev, and a page cannot tell a
            # refused claim from a taken one: say why here rather than wait for codes that
            # never come
            why=$(tools/port_path.sh "$1" 2>&1) || { echo "demo: $why" >&2; exit 2; }
            args+=(--port "$1") ;;
    esac
    shift
done

if [ $browser -eq 1 ]; then tools/setup.sh base browser; else tools/setup.sh base scripts; fi
cmake --preset linux64 >/dev/null
extension_id=$(cmake -N -L build/linux64 2>/dev/null | sed -n 's/^VELMOR_EXTENSION_ID:STRING=//p')
# The browser loads the test extension: a host built for another one would refuse it. Without
# the browser the demo calls the host as the configured extension, whichever it is.
if [ $browser -eq 1 ] && ! reason=$(node tests/e2e/test_extension.mjs "$extension_id"); then
    echo "demo: $reason (or use --no-browser)" >&2
    exit 1
fi
cmake --build --preset linux64
[ $browser -eq 0 ] || tests/e2e/npm_ci.sh
tests/e2e/with_work_dir.sh node tests/e2e/demo.mjs build/linux64/out --extension-id "$extension_id" "${args[@]}"
