#!/usr/bin/env bash
# Installs and starts a Firebird 3 server on 127.0.0.1:3050 for the tests that reach a real
# server, or stops the one started before.
#   scripts/firebird-server.sh start STATE_DIR   prints "export ..." lines to eval
#   scripts/firebird-server.sh stop STATE_DIR
set -euo pipefail

action=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"

if [ "$action" = stop ]; then
  if [ -f "$state/firebird.pid" ]; then
    pid=$(cat "$state/firebird.pid")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    # The server does not always leave on TERM; the test databases need no orderly shutdown.
    kill -KILL "$pid" 2>/dev/null || true
    rm -f "$state/firebird.pid"
  fi
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ! dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q "install ok installed"; then
  # A generated password for this machine's SYSDBA; it never enters the repository.
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $password" |
    "${sudo_cmd[@]}" debconf-set-selections
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    firebird3.0-server >"$state/install.log" 2>&1 || {
    "${sudo_cmd[@]}" apt-get update -qq >/dev/null
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      firebird3.0-server >"$state/install.log" 2>&1
  }
fi
"${sudo_cmd[@]}" /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then
  echo "port 3050 is already taken: stop the server that holds it first" >&2
  exit 1
fi

# Loopback only, port 3050 (a -p flag would ignore the bind address).
conf=/etc/firebird/3.0/firebird.conf
"${sudo_cmd[@]}" sed -i -E '/^[[:space:]]*(RemoteBindAddress|RemoteServicePort)[[:space:]]*=/d' "$conf"
printf 'RemoteBindAddress = 127.0.0.1\nRemoteServicePort = 3050\n' | "${sudo_cmd[@]}" tee -a "$conf" >/dev/null

"${sudo_cmd[@]}" /usr/sbin/firebird >"$state/server.log" 2>&1 &
echo $! >"$state/firebird.pid"

for _ in $(seq 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then break; fi
  sleep 0.1
done
(exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null || { echo "Firebird server did not start" >&2; cat "$state/server.log" >&2; exit 1; }

# The password the package stored for SYSDBA (ISC_USER / ISC_PASSWORD lines).
eval "$("${sudo_cmd[@]}" grep -E '^ISC_(USER|PASSWORD)=' /etc/firebird/3.0/SYSDBA.password)"
printf 'export ISC_USER=%q ISC_PASSWORD=%q CONVERSOR_TEST_SERVER=%q\n' "${ISC_USER:-SYSDBA}" "$ISC_PASSWORD" "localhost/3050"
