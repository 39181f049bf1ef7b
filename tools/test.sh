#!/usr/bin/env bash
# The whole test suite, set-up included: installs what is missing, then builds and tests
# every preset. `tools/test.sh linux64 tsan` runs only the named steps.
# The x86 presets' tests run natively where the kernel runs x86 programs, and emulated where
# it does not: linux32 under qemu-user, win32's against 64-bit twins (the win32-twin preset).
# X86_TESTS=emulated takes the emulated road on any machine.
set -euo pipefail
cd "$(dirname "$0")/.."

all_steps=(linux64 asan tsan linux32 win64 win32 fuzz bench)
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=("${all_steps[@]}")

tools/setup.sh

log_dir=build/test-logs
mkdir -p "$log_dir"
passed=0
failed=0
summary=()  # a line per test run: what ran, how, and its counts

# Adds a runner's closing counts to the totals and the summary: ctest's "N% tests passed, F
# tests failed out of T" (less the tests it lists as skipped), or the plain "P passed, F
# failed" of the other runners. $2 says how the tests ran.
count() {
    local line p=0 f=0
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+|^[0-9]+ passed, [0-9]+ failed' "$1" | tail -n 1)
    if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
        # ctest counts a test that skipped itself among those out of T: it did not run.
        local skipped
        skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$1" || true)
        f=${BASH_REMATCH[1]}
        p=$((BASH_REMATCH[2] - BASH_REMATCH[1] - skipped))
    elif [[ $line =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
        p=${BASH_REMATCH[1]}
        f=${BASH_REMATCH[2]}
    fi
    passed=$((passed + p))
    failed=$((failed + f))
    [ -z "$line" ] || summary+=("$(basename "$1" .log): $p passed, $f failed ($2)")
}

# Runs a command with its output shown and kept, then counts what it reported.
#   run NAME HOW COMMAND...   (HOW: how the tests ran, for the summary)
run() {
    local name=$1 how=$2
    shift 2
    local status=0
    "$@" 2>&1 | tee "$log_dir/$name.log" || status=$?
    count "$log_dir/$name.log" "$how"
    return $status
}

# Each command's failure is returned explicitly: a caller that tests the status (the Windows
# steps do) turns off set -e inside, and a failed build must not test what an earlier one left.
build() {  # configure and build one preset: build PRESET [CMAKE-ARGS...]
    cmake --preset "$@" >/dev/null || return
    cmake --build --preset "$1"
}

preset() {  # configure, build and test one preset: preset PRESET [HOW [CMAKE-ARGS...]]
    local name=$1 how=${2:-natively}
    echo "=== $name"
    build "$name" "${@:3}" || return
    run "$name" "$how" ${tester:+"$tester"} ctest --preset "$name"
}
tester=""  # what runs ctest: nothing but the emulated x86 tests' wrapper below

# How the x86 tests run: natively where the kernel runs x86 programs, else (or when
# X86_TESTS=emulated asks) emulated.
case ${X86_TESTS:-} in
    "") if tools/runs_32bit.sh; then x86_tests=native; else x86_tests=emulated; fi ;;
    native | emulated) x86_tests=$X86_TESTS ;;
    *) echo "test: X86_TESTS is native or emulated, not $X86_TESTS" >&2; exit 2 ;;
esac
# On a machine that runs x86 programs, the emulated tests run as a kernel without them would
# have them run: anything that tries to start an x86 program natively fails there too.
x86_wrapper=""
if [ "$x86_tests" = emulated ] && tools/runs_32bit.sh; then
    mkdir -p build/tools
    cc -O2 -Wall -Werror -o build/tools/without_ia32 tools/without_ia32.c
    x86_wrapper=build/tools/without_ia32
fi

linux32() {
    if [ "$x86_tests" = native ]; then
        preset linux32 natively -DVELMOR_X86_TESTS=native
    else
        local tester=$x86_wrapper
        preset linux32 "emulated by qemu-user" -DVELMOR_X86_TESTS=emulated
    fi
}

# Emulated, the x86 build itself is built (warnings as errors) and its checks that run no x86
# code (exports and imports) read it; its tests run against 64-bit twins of its bridges, which
# load the x64 add-in. Those results are the twins', not the x86 build's: what only x86 code can
# show when it runs (its calling conventions, its 32-bit layouts) was not tested.
win32() {
    if [ "$x86_tests" = native ]; then
        preset win32 natively
        return
    fi
    local tester=$x86_wrapper
    echo "=== win32 (built; the tests that run its programs run against 64-bit twins)"
    build win32 || return
    run win32-static "the x86 build itself, read without running it" \
        ctest --test-dir build/win32/static-tests || return
    preset win32-twin "as 64-bit twins, not x86 results"
    local status=$?
    echo "win32: what only running x86 code can show (calling conventions, 32-bit layouts) was not tested"
    return $status
}

for step in "${steps[@]}"; do
    case $step in
        linux64) preset linux64 ;;
        asan) preset linux64-asan ;;
        tsan) preset linux64-tsan ;;
        linux32) linux32 ;;
        win64 | win32)  # tests under Wine in the build's own prefixes, whose servers are stopped after
            status=0
            if [ "$step" = win32 ]; then win32 || status=$?; else preset "$step" || status=$?; fi
            for prefix in build/"$step"/wine*/ build/"$step"-twin/wine*/; do
                [ -d "$prefix" ] || continue
                WINEPREFIX=$PWD/$prefix wineserver -k 2>/dev/null || true
            done
            # The Internet Explorer server's figures, from a page under Wine (not a test).
            if [ "$step" = win64 ]; then
                echo "=== win64 bench"
                tools/ie_bench.sh || status=$?
            fi
            [ $status -eq 0 ] ;;
        fuzz)  # the host's message handling under libFuzzer, for a fixed time
            echo "=== fuzz"
            tools/fuzz_chrome_host.sh 60 ;;
        bench)  # figures for the record, measured against baselines in the same run
            echo "=== bench"
            build linux64
            for b in build/linux64/out/*_bench; do "$b"; done ;;
        *) echo "test: unknown step $step" >&2; exit 2 ;;
    esac
done
echo "test: steps ${steps[*]} done"
printf '%s\n' "${summary[@]}"
echo "all: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
