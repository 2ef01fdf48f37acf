#!/usr/bin/env bash
# A Firebird server of its own for a test that stops and starts it (a server that goes away in the
# middle of a run): its own configuration, security database copy, lock folder and loopback port,
# so that the shared server of CI (scripts/firebird-server.sh) is never touched.
#   scripts/firebird-private-server.sh start STATE_DIR [PORT]   prints the port; the PID is in STATE_DIR/firebird.pid
#   scripts/firebird-private-server.sh stop STATE_DIR
# With WIRE_CRYPT=Disabled in the environment the server never encrypts the wire, so that a test's
# proxy can see the requests go by (a commit, to drop its answer).
# Needs the firebird3.0-server package (scripts/firebird-server.sh installs it) and root, like the
# shared server; the user and password are those of that server (ISC_USER / ISC_PASSWORD).
set -euo pipefail

action=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"

if [ "$action" = stop ]; then
  if [ -f "$state/firebird.pid" ]; then
    pid=$(cat "$state/firebird.pid")
    kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$state/firebird.pid"
  fi
  exit 0
fi

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Whether the server started here is the one that listens on the port (not another test's).
ours_listening() { ss -ltnpH "sport = :$2" 2>/dev/null | grep -q "pid=$1,"; }

# Tests of several checkouts start servers at once: a port is chosen and taken by one at a time.
exec 9>"${TMPDIR:-/tmp}/firebird-private-server.lock"
flock 9

port=${3:-}
if [ -z "$port" ]; then
  # A free port between 3060 and 3099 (3050 is the shared server's), from a random one on: a port
  # another test has just freed by stopping its server is seldom the next one taken.
  start=$((RANDOM % 40))
  for offset in $(seq 0 39); do
    candidate=$((3060 + (start + offset) % 40))
    if ! port_open "$candidate"; then port=$candidate; break; fi
  done
  [ -n "$port" ] || { echo "no free port between 3060 and 3099" >&2; exit 1; }
elif port_open "$port"; then
  echo "port $port is already taken" >&2
  exit 1
fi

installed=/usr/lib/x86_64-linux-gnu/firebird/3.0
root="$state/raiz"
if [ ! -d "$root" ]; then
  mkdir -p "$root" "$state/travas"
  for item in "$installed"/*; do
    name=$(basename "$item")
    [ "$name" = intl ] || ln -s "$(readlink -f "$item")" "$root/$name"
  done
  rm -f "$root/firebird.conf" "$root/databases.conf"
  # The character sets' module is looked for under this root (by both names), and a link to it is
  # not taken as the module: copies.
  mkdir "$root/intl"
  cp "$installed/intl/libfbintl.so" "$root/intl/fbintl.so"
  cp "$installed/intl/libfbintl.so" "$root/intl/libfbintl.so"
  cp /var/lib/firebird/3.0/system/security3.fdb "$state/security3.fdb"
fi
{
  grep -v -E '^[[:space:]]*(RemoteBindAddress|RemoteServicePort|SecurityDatabase|WireCrypt)[[:space:]]*=' /etc/firebird/3.0/firebird.conf
  printf 'RemoteBindAddress = 127.0.0.1\nRemoteServicePort = %s\nSecurityDatabase = %s\n' "$port" "$state/security3.fdb"
  if [ -n "${WIRE_CRYPT:-}" ]; then printf 'WireCrypt = %s\n' "$WIRE_CRYPT"; fi
} >"$root/firebird.conf"
sed "s|^security.db = .*|security.db = $state/security3.fdb|" /etc/firebird/3.0/databases.conf >"$root/databases.conf"

FIREBIRD="$root" FIREBIRD_LOCK="$state/travas" setsid /usr/sbin/firebird >>"$state/server.log" 2>&1 </dev/null 9>&- &
pid=$!
echo "$pid" >"$state/firebird.pid"
for _ in $(seq 100); do ours_listening "$pid" "$port" && break; sleep 0.1; done
ours_listening "$pid" "$port" || { echo "the private Firebird server did not start" >&2; cat "$state/server.log" >&2; exit 1; }
echo "$port"
