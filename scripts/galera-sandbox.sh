#!/usr/bin/env bash
# A private three-node MariaDB Galera cluster on loopback in a folder of its own.
#   galera-sandbox.sh start DIR          start the three nodes (a fresh cluster each time)
#   galera-sandbox.sh stop DIR           stop every node started in DIR
#   galera-sandbox.sh stop-node DIR N    stop node N (1..3), by its own pid file
#   galera-sandbox.sh start-node DIR N   start node N again; it joins the running cluster
# DIR/env holds host, the port of each node, user and password for the callers (mode 600):
# ZORMINA_DB_HOST, ZORMINA_DB_PORT (node 1), ZORMINA_DB_PORTS (all three, comma-separated),
# ZORMINA_DB_USER, ZORMINA_DB_PASSWORD, ZORMINA_DB_SOCKET (node 1).
#
# The nodes start from copies of one seed data folder (made once, with the user), whose saved cluster
# state they share, so they join with no more than the incremental transfer of the few events since;
# a node stopped cleanly and started again catches up the same way (see make_transfer).
set -euo pipefail
cmd=${1:?start|stop|stop-node|start-node}
dir=${2:?folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
seed="$dir/seed"
nodes=(1 2 3)
wait_limit=${ZORMINA_GALERA_WAIT:-90}  # seconds for one node to come up or go down

# shellcheck source=sandbox-common.sh
. "$(dirname "${BASH_SOURCE[0]}")/sandbox-common.sh"

find_provider() {
  for p in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so /usr/lib64/galera-4/libgalera_smm.so \
           /usr/lib/galera-4/libgalera_smm.so; do
    if [ -f "$p" ]; then echo "$p"; return; fi
  done
  echo "missing: libgalera_smm.so (galera-4)" >&2
  exit 1
}

node_dir() { echo "$dir/node$1"; }
# The node's pid: from the server's own pid file, or, while it starts, the one it was started with.
pid_of() {
  local d
  d=$(node_dir "$1")
  cat "$d/mysqld.pid" 2>/dev/null || cat "$d/launched.pid" 2>/dev/null || true
}
running() {
  local pid
  pid=$(pid_of "$1")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

client() {
  local sock=$1
  shift
  "$mariadb" --no-defaults -S "$sock" -u root -N -B "$@"
}

# The value of a status variable of the node listening on sock; empty when it does not answer.
status_of() {
  client "$1" -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | awk '{print $2}'
}

# Waits until the node on sock takes statements and is a synced member of a primary component.
wait_synced() {
  local n=$1 sock
  sock="$(node_dir "$n")/mysqld.sock"
  local end=$((SECONDS + wait_limit))
  while [ $SECONDS -lt $end ]; do
    local pid
    pid=$(cat "$(node_dir "$n")/launched.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then break; fi  # it ended
    if [ "$(status_of "$sock" wsrep_ready)" = ON ] &&
       [ "$(status_of "$sock" wsrep_local_state_comment)" = Synced ]; then
      return 0
    fi
    sleep 0.2
  done
  echo "Galera node $n did not start; see $(node_dir "$n")/error.log" >&2
  tail -30 "$(node_dir "$n")/error.log" >&2 || true
  return 1
}

# Reads the ports of every node from DIR/ports (one line per node: client group ist sst).
declare -A port_client port_group port_ist port_sst
read_ports() {
  local n c g i s
  while read -r n c g i s; do
    port_client[$n]=$c; port_group[$n]=$g; port_ist[$n]=$i; port_sst[$n]=$s
  done <"$dir/ports"
}

cluster_address() {
  local a="" n
  for n in "${nodes[@]}"; do a+="${a:+,}127.0.0.1:${port_group[$n]}"; done
  echo "gcomm://$a"
}

# DIR/bin/wsrep_sst_zormina_sandbox: the state transfer of the sandbox. Every node starts from the
# seed's data, so a joiner only ever needs the events since, which come by the incremental transfer
# from a donor's cache; this script only hands the donor's position to the joiner, through a file
# in the joiner's folder. A full copy of the data is not offered: the donor refuses it. (The rsync
# transfer takes some ten seconds for each joiner, one joiner after the other, and, run as root, its
# daemon switches to "nobody" and cannot write the joiner's files.) The server puts its own folder
# first in the PATH of the script, so the script has a name of its own.
make_transfer() {
  mkdir -p "$dir/bin"
  cat >"$dir/bin/wsrep_sst_zormina_sandbox" <<'SST'
#!/bin/sh
role="" address="" gtid="" domain=0 bypass=0 parent="" datadir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --role) role=$2; shift ;;
    --address) address=$2; shift ;;
    --gtid) gtid=$2; shift ;;
    --gtid-domain-id) domain=$2; shift ;;
    --bypass) bypass=1 ;;
    --parent) parent=$2; shift ;;
    --datadir) datadir=$2; shift ;;
    --mysqld-args) break ;;
  esac
  shift
done
node_folder() { dirname "${1%/}"; }
case "$role" in
joiner)
  folder=$(node_folder "$datadir")
  state="$folder/transfer.state"
  rm -f "$state"
  echo "ready ${address%%/*}/$(basename "$folder")"
  end=$(($(date +%s) + 120))
  while [ ! -s "$state" ]; do
    if [ -n "$parent" ] && ! kill -0 "$parent" 2>/dev/null; then exit 32; fi
    if [ "$(date +%s)" -gt "$end" ]; then echo "no state from the donor" >&2; exit 32; fi
    sleep 0.1
  done
  head -n1 "$state"
  rm -f "$state"
  ;;
donor)
  if [ "$bypass" -ne 1 ]; then
    echo "The sandbox offers no full state transfer: start the cluster again." >&2
    exit 95
  fi
  folder="$(dirname "$(node_folder "$datadir")")/${address##*/}"
  if [ ! -d "$folder" ]; then echo "no joiner folder $folder" >&2; exit 22; fi
  echo continue
  echo "$gtid $domain" >"$folder/transfer.state.new"
  mv "$folder/transfer.state.new" "$folder/transfer.state"
  echo "done $gtid $domain"
  ;;
*)
  exit 22
  ;;
esac
SST
  chmod 755 "$dir/bin/wsrep_sst_zormina_sandbox"
}

# Starts node n in the background; bootstrap starts a new cluster from its data.
launch() {
  local n=$1 bootstrap=${2:-} d
  d=$(node_dir "$n")
  local address
  address=$(cluster_address)
  local extra=()
  if [ -n "$bootstrap" ]; then extra=(--wsrep-new-cluster); fi
  PATH="$dir/bin:$PATH" "$mariadbd" --no-defaults --datadir="$d/data" "${user_opt[@]}" --bind-address=127.0.0.1 \
    --port="${port_client[$n]}" --socket="$d/mysqld.sock" --pid-file="$d/mysqld.pid" --log-error="$d/error.log" \
    --server-id="$n" --innodb-buffer-pool-size=128M --innodb-log-file-size=48M \
    --innodb-flush-log-at-trx-commit=2 --skip-name-resolve --character-set-server=utf8mb4 \
    --max-allowed-packet=64M --local-infile=1 \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=zormina_sandbox \
    --wsrep-cluster-address="$address" --wsrep-node-name="node$n" \
    --wsrep-node-address="127.0.0.1:${port_group[$n]}" \
    --wsrep-sst-receive-address="127.0.0.1:${port_sst[$n]}" --wsrep-sst-method=zormina_sandbox \
    --wsrep-provider-options="base_host=127.0.0.1;base_port=${port_group[$n]};ist.recv_addr=127.0.0.1:${port_ist[$n]};gmcast.listen_addr=tcp://127.0.0.1:${port_group[$n]};gcache.size=128M" \
    "${extra[@]}" >/dev/null 2>&1 &
  echo $! >"$d/launched.pid"
}

stop_node() {
  local n=$1 pid
  pid=$(pid_of "$n")
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    local end=$((SECONDS + wait_limit))
    while [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$(node_dir "$n")/mysqld.pid" "$(node_dir "$n")/launched.pid"
}

# The seed: a data folder with the user, saved by a one-node cluster that ended cleanly, so that
# every copy holds the same cluster state.
make_seed() {
  local tmp="$dir/seed.new" port
  rm -rf "$tmp"
  mkdir -p "$tmp"
  local installdb
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  "$installdb" --no-defaults --datadir="$tmp/data" "${user_opt[@]}" \
    --auth-root-authentication-method=normal --skip-test-db >"$tmp/install.log" 2>&1
  read -r port gport <<<"$(free_ports 2)"
  "$mariadbd" --no-defaults --datadir="$tmp/data" "${user_opt[@]}" --bind-address=127.0.0.1 --port="$port" \
    --socket="$tmp/mysqld.sock" --pid-file="$tmp/mysqld.pid" --log-error="$tmp/error.log" \
    --innodb-log-file-size=48M --binlog-format=ROW --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=zormina_sandbox \
    --wsrep-cluster-address="gcomm://" \
    --wsrep-provider-options="base_host=127.0.0.1;base_port=$gport;gmcast.listen_addr=tcp://127.0.0.1:$gport" \
    >/dev/null 2>&1 &
  local end=$((SECONDS + wait_limit))
  while [ $SECONDS -lt $end ] && [ "$(status_of "$tmp/mysqld.sock" wsrep_ready)" != ON ]; do sleep 0.2; done
  if [ "$(status_of "$tmp/mysqld.sock" wsrep_ready)" != ON ]; then
    echo "Galera seed node did not start; see $tmp/error.log" >&2
    tail -30 "$tmp/error.log" >&2 || true
    exit 1
  fi
  local pw
  pw=$(new_password)
  user_statements "$pw" | client "$tmp/mysqld.sock"
  local pid
  pid=$(cat "$tmp/mysqld.pid")
  kill "$pid"
  end=$((SECONDS + wait_limit))
  while [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    echo "Galera seed node did not stop" >&2
    exit 1
  fi
  # What belongs to the one running node, not to its data.
  rm -f "$tmp/data/gvwstate.dat" "$tmp/data/galera.cache" "$tmp/data/"*.pid
  (umask 077; echo "$pw" >"$tmp/password")
  rm -rf "$seed"
  mv "$tmp" "$seed"
}

write_env() {
  local pw ports="" n
  pw=$(cat "$seed/password")
  for n in "${nodes[@]}"; do ports+="${ports:+,}${port_client[$n]}"; done
  (
    umask 077
    cat >"$dir/env" <<ENV
ZORMINA_DB_HOST=127.0.0.1
ZORMINA_DB_PORT=${port_client[1]}
ZORMINA_DB_PORTS=$ports
ZORMINA_DB_USER=zormina
ZORMINA_DB_PASSWORD=$pw
ZORMINA_DB_SOCKET=$(node_dir 1)/mysqld.sock
ENV
  )
}

mariadbd=$(find_bin mariadbd mysqld)
mariadb=$(find_bin mariadb mysql)
provider=$(find_provider)
user_opt=()
if [ "$(id -u)" -eq 0 ]; then user_opt=(--user=root); fi

case "$cmd" in
start)
  for n in "${nodes[@]}"; do stop_node "$n"; done
  [ -f "$seed/password" ] || make_seed
  make_transfer
  # Fresh ports and fresh copies of the seed.
  : >"$dir/ports"
  for n in "${nodes[@]}"; do
    # Four ports a node: client, group communication, incremental and full state transfer.
    echo "$n $(free_ports 4)" >>"$dir/ports"
    d=$(node_dir "$n")
    rm -rf "$d"
    mkdir -p "$d"
    cp -a "$seed/data" "$d/data"
  done
  read_ports
  launch 1 bootstrap
  wait_synced 1
  # The joiners need no state transfer, so they come up side by side.
  launch 2
  launch 3
  wait_synced 2
  wait_synced 3
  size=$(status_of "$(node_dir 1)/mysqld.sock" wsrep_cluster_size)
  if [ "$size" != 3 ]; then
    echo "Galera cluster has $size nodes instead of 3" >&2
    exit 1
  fi
  write_env
  ;;
stop)
  for n in 3 2 1; do stop_node "$n"; done
  ;;
stop-node)
  n=${3:?node}
  stop_node "$n"
  ;;
start-node)
  n=${3:?node}
  make_transfer
  read_ports
  if ! running "$n"; then launch "$n"; fi
  wait_synced "$n"
  ;;
*)
  echo "usage: $0 start|stop DIR | stop-node|start-node DIR N" >&2
  exit 2
  ;;
esac
