# Sourced by scripts: starts and stops the fake update server (ondrix-fake-update-server).
#   start_fake_update_server <program> <port, 0 for any free one> <log file> [server options...]
# sets fake_update_server_pid and fake_update_server_port (empty when the server could not
# listen within ten seconds; its log says why). stop_fake_update_server ends it.
fake_update_server_pid=""
fake_update_server_port=""

start_fake_update_server() {
    local program=$1 port=$2 log=$3
    shift 3
    fake_update_server_port=""
    : > "$log"
    "$program" --port "$port" "$@" > "$log" 2>&1 &
    fake_update_server_pid=$!
    local url
    for _ in $(seq 100); do
        url=$(sed -n 's/^listening on //p' "$log")
        if [ -n "$url" ]; then
            fake_update_server_port=${url##*:}
            return 0
        fi
        kill -0 "$fake_update_server_pid" 2> /dev/null || break
        sleep 0.1
    done
    stop_fake_update_server
    return 1
}

stop_fake_update_server() {
    if [ -n "$fake_update_server_pid" ]; then
        kill "$fake_update_server_pid" 2> /dev/null || true
        wait "$fake_update_server_pid" 2> /dev/null || true
    fi
    fake_update_server_pid=""
}
