# Sourced by the tests that run a private loopback server: after
#   . "$source/tests/server_test_lib.sh"; server_test_setup NAME
# "$work" is a scratch folder (removed at the end, the server stopped first),
# "$server" the server's folder, and check/failures count the checks.
# Exit 77 (skipped) without root or the server package, except under CI,
# where that is a failure.
skip() {
    echo "SKIP: $*"
    if [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
}

server_test_setup() { # NAME
    [ "$(id -u)" -eq 0 ] || skip "needs root to run the server as the firebird user"
    [ -x /usr/sbin/firebird ] || skip "firebird3.0-server is not installed"
    work="$(mktemp -d "/tmp/$1.XXXXXX")"
    chmod 0755 "$work"
    server="$work/server"
    trap server_test_cleanup EXIT
    trap 'exit 1' INT TERM
    failures=0
}

server_test_cleanup() {
    sh "$source/tools/firebird-server.sh" stop "$server" >/dev/null || true
    rm -rf "$work"
}

check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then
        echo "ok: $1 ($3)"
    else
        echo "FAILED: $1: expected $2, got $3"
        failures=$((failures + 1))
    fi
}
