#!/usr/bin/env bash
# The program as a command-line tool: --help and --version, an unknown option, refusing to start
# the full screen without a terminal, the install rules, and a terminal resized while a menu
# waits for its key (in tmux).
# Usage: bash tests/e2e/command_line.sh <path-to-vela>
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/lib.sh" "$@"
build=$(dirname "$vela")

# --help and --version answer on standard output, even on a pipe, and end with status 0.
out=$("$vela" --help </dev/null 2>"$work/err")
expect_same "--help status" 0 "$?"
expect_same "--help first line" "Usage: vela [-C] [-R] [-c] [-r] [-m] [-n] [-b] [file]" \
    "$(printf '%s\n' "$out" | head -1)"
printf '%s\n' "$out" | grep -q -- "^  -b  *batch mode" || fail "--help lacks -b"
expect_same "--help stderr" "" "$(cat "$work/err")"
out=$("$vela" --version </dev/null)
expect_same "--version status" 0 "$?"
printf '%s\n' "$out" | grep -qx 'vela [0-9][0-9.]*' || fail "--version printed '$out'"

# An unknown option is refused with status 1 and a pointer to --help.
"$vela" -q </dev/null >/dev/null 2>"$work/err"
expect_same "unknown option status" 1 "$?"
expect_same "unknown option message" "vela: unrecognized option: \"q\"
Try 'vela --help'" "$(cat "$work/err")"

# Without -b the full screen needs a terminal: text on a pipe is not taken as keys, nothing is
# written, and the status is 2.
echo 'let A0 = 1' | "$vela" >"$work/out" 2>"$work/err"
expect_same "piped input status" 2 "$?"
expect_same "piped input message" \
    "vela: standard input is not a terminal; use -b to run commands from it" "$(cat "$work/err")"
expect_same "piped input output" "" "$(cat "$work/out")"
[ -e VELA.bak ] && fail "VELA.bak was written"

# The install rules put the program in bin and the page in share/man/man1; uninstall removes
# them again.
cmake --install "$build" --prefix "$work/usr" >/dev/null || fail "cmake --install failed"
[ -x "$work/usr/bin/vela" ] || fail "bin/vela not installed"
cmp -s "$source_dir/doc/vela.1" "$work/usr/share/man/man1/vela.1" || fail "vela.1 not installed"
make -s -C "$source_dir" uninstall PREFIX=/usr DESTDIR="$work" >/dev/null
[ -e "$work/usr/bin/vela" ] && fail "uninstall left bin/vela"
[ -e "$work/usr/share/man/man1/vela.1" ] && fail "uninstall left vela.1"

# In tmux: standard output on a file is refused as well; then a resize while the range menu
# waits redraws it, and the menu still takes its key.
start_session "'$vela' > out.txt 2> err.txt; echo \$? > status; '$vela'; sleep 600" ||
    finish "command line"
for _ in $(seq 1 100); do [ -s status ] && break; sleep 0.1; done
expect_same "output on a file status" 2 "$(cat status 2>/dev/null)"
expect_same "output on a file message" \
    "vela: standard output is not a terminal; use -b to run without a screen" "$(cat err.txt)"
if wait_for "Type '?' for help."; then
    keys /
    wait_for "Range: x:erase"
    tmux -L "$socket" resize-window -t vela -x 100 -y 30
    wait_for "       I"
    screen | grep -qF "Range: x:erase" || fail "the menu is gone after the resize"
    screen | grep -qF "Invalid region command" && fail "the resize was taken as the menu's key"
    keys x
    wait_for "erase [range]"
fi

finish "command line"
