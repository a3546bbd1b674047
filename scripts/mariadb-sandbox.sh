#!/usr/bin/env bash
# A private MariaDB server on loopback in a folder of its own.
#   mariadb-sandbox.sh start DIR [PORT]   initialise DIR when new, start the server, create the user
#   mariadb-sandbox.sh stop DIR           stop the server started in DIR
# DIR/env holds host, port, user and password for the callers (mode 600).
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data="$dir/data"
sock="$dir/mysqld.sock"
pidfile="$dir/mysqld.pid"

# shellcheck source=sandbox-common.sh
. "$(dirname "${BASH_SOURCE[0]}")/sandbox-common.sh"

running() {
  [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null
}

case "$cmd" in
start)
  mariadbd=$(find_bin mariadbd mysqld)
  client=$(find_bin mariadb mysql)
  user_opt=()
  if [ "$(id -u)" -eq 0 ]; then user_opt=(--user=root); fi
  if [ ! -d "$data/mysql" ]; then
    installdb=$(find_bin mariadb-install-db mysql_install_db)
    # Its temporary tables in a folder of its own (not /tmp, which other servers share); a failed
    # install leaves a half-made data folder, which is removed and made once more.
    mkdir -p "$dir/tmp"
    for attempt in 1 2; do
      if TMPDIR="$dir/tmp" "$installdb" --no-defaults --datadir="$data" "${user_opt[@]}" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1; then break; fi
      rm -rf "$data"
      if [ "$attempt" -eq 2 ]; then
        echo "MariaDB could not be installed; see $dir/install.log" >&2
        tail -20 "$dir/install.log" >&2 || true
        exit 1
      fi
    done
  fi
  if running; then
    echo "already running"; exit 0
  fi
  port=${3:-}
  if [ -z "$port" ] && [ -f "$dir/env" ]; then port=$(sed -n 's/^ZORMINA_DB_PORT=//p' "$dir/env"); fi
  if [ -z "$port" ]; then port=$(free_ports 1); fi
  "$mariadbd" --no-defaults --datadir="$data" "${user_opt[@]}" --bind-address=127.0.0.1 --port="$port" \
    --socket="$sock" --pid-file="$pidfile" --log-error="$dir/error.log" \
    --innodb-buffer-pool-size=256M --innodb-log-file-size=64M --innodb-flush-log-at-trx-commit=2 \
    --skip-name-resolve --character-set-server=utf8mb4 --max-allowed-packet=64M \
    --local-infile=1 >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    if "$client" --no-defaults -S "$sock" -u root -e 'SELECT 1' >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  if ! "$client" --no-defaults -S "$sock" -u root -e 'SELECT 1' >/dev/null 2>&1; then
    echo "MariaDB did not start; see $dir/error.log" >&2
    tail -20 "$dir/error.log" >&2 || true
    exit 1
  fi
  if [ ! -f "$dir/env" ]; then
    pw=$(new_password)
    user_statements "$pw" | "$client" --no-defaults -S "$sock" -u root
    umask 077
    cat >"$dir/env" <<ENV
ZORMINA_DB_HOST=127.0.0.1
ZORMINA_DB_PORT=$port
ZORMINA_DB_USER=zormina
ZORMINA_DB_PASSWORD=$pw
ZORMINA_DB_SOCKET=$sock
ENV
  else
    sed -i "s/^ZORMINA_DB_PORT=.*/ZORMINA_DB_PORT=$port/" "$dir/env"
  fi
  ;;
stop)
  if running; then
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  ;;
*)
  echo "usage: $0 start|stop DIR [PORT]" >&2
  exit 2
  ;;
esac
