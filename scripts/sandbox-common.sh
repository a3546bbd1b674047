# Shared by the sandbox scripts (sourced): where a server program lies, and the sandbox's user.

# The first of the named programs on the PATH or in the system folders; ends the script if none is.
find_bin() {
  for b in "$@"; do
    if command -v "$b" >/dev/null 2>&1; then command -v "$b"; return; fi
    for p in /usr/sbin /usr/bin /usr/libexec; do
      if [ -x "$p/$b" ]; then echo "$p/$b"; return; fi
    done
  done
  echo "missing: $*" >&2
  exit 1
}

# A new random password for the sandbox's user.
new_password() {
  head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16
}

# The statements that make the sandbox's user zormina, with every right, from loopback, with password $1.
user_statements() {
  cat <<SQL
CREATE USER IF NOT EXISTS 'zormina'@'127.0.0.1' IDENTIFIED BY '$1';
CREATE USER IF NOT EXISTS 'zormina'@'localhost' IDENTIFIED BY '$1';
GRANT ALL PRIVILEGES ON *.* TO 'zormina'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'zormina'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
}

# N free ports on loopback, below the kernel's range for outgoing connections: a port taken from that
# range (bind to port 0) can be handed to another program's outgoing connection before the server
# that is to listen on it starts, which then fails with "Address already in use" (a cluster node
# starts seconds after its ports are chosen, while the other nodes and tests connect).
free_ports() {
  python3 - "$1" <<'PY'
import random, socket, sys
try:
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
except (OSError, ValueError, IndexError):
    low = 32768
top = max(low - 1, 10000 + 1000)
chosen = []
while len(chosen) < int(sys.argv[1]):
    port = random.randint(10000, top)
    if port in chosen:
        continue
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    chosen.append(port)
print(" ".join(map(str, chosen)))
PY
}
