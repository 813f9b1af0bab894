#!/usr/bin/env bash
# Runs a command on an X display of its own: a fresh Xvfb that lives only as long as the command.
# The interface tests run through it, one server per test process, so that no test's window takes the
# keyboard focus from another's and the tests can run side by side.
set -uo pipefail

work="$(mktemp -d "${TMPDIR:-/tmp}/quarel-display-XXXXXX")" || exit 1
server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 143' TERM INT HUP

# Xvfb takes the first free display number itself and writes it to the pipe once it accepts clients, so
# servers started at the same moment never race for a number. It is sent SIGTERM should this script die
# without stopping it (a killed test run).
mkfifo "$work/ready"
setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp \
    3>"$work/ready" 2>"$work/xvfb.log" &
server=$!

number=""
read -r -t 60 number <"$work/ready"
if [ -z "$number" ]; then
    cat "$work/xvfb.log" >&2
    echo "run-on-own-display: Xvfb did not start" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
