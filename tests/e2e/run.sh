#!/usr/bin/env bash
# The browser test: a barcode written into a simulated scanner reaches a page in headless
# Chromium through the Chrome host built in the given directory for the extension ID.
#   tests/e2e/run.sh <directory holding VelmorQuillonChrLin64 and VelmorPlovikLin64.so> ID
# Needs `tools/setup.sh browser`. Prints "N passed, N failed" last; exits non-zero on failure,
# and 77 (skipped) with the reason when the host was built for another extension than the
# test extension.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: $0 <host directory> <extension id>" >&2; exit 2; }

if ! reason=$(node "$here/test_extension.mjs" "$2"); then
    echo "browser test skipped: $reason"
    exit 77
fi
host_dir=$(cd "$1" && pwd)

"$here/npm_ci.sh"

"$here/with_work_dir.sh" node "$here/e2e_test.mjs" "$host_dir"
