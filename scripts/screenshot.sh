#!/usr/bin/env bash
# Opens the desktop form under Xvfb on a demo database, presses "Converte" and keeps a PNG of the
# screen after the run (the form with its closing message) in build/screenshot/form.png.
# Pass --no-build to use the programs already in build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = --no-build ] || bash scripts/build.sh

out=build/screenshot
rm -rf "$out" && mkdir -p "$out"
build/bin/conversor create-database "$out/demo.fdb" >/dev/null
isql-fb -q -i samples/demo-data.sql "$out/demo.fdb"
# Settings files must be their owner's alone.
(umask 077 && printf '[database]\ndatabase = %s\n[form]\nworkbook = %s\n' "$PWD/$out/demo.fdb" \
  "$PWD/samples/a4.xlsx" >"$out/conversor.ini")

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x700x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
app=
# The form is killed outright: on SIGTERM the Firebird client shuts the embedded engine down from a
# thread of its own, which can hang with the X server gone and keep the engine's lock file held,
# and every other program using the embedded engine then waits for it.
stop() {
  [ -z "$app" ] || { kill -KILL "$app" 2>/dev/null; wait "$app" 2>/dev/null; }
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap stop EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

CONVERSOR_CONFIG="$PWD/$out/conversor.ini" build/bin/ConversaoBravela >"$out/app.log" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --name "Sistema de Conversão do YRA 7" | head -n 1)
xdotool windowfocus --sync "$window"
import -window root "$out/form-antes.png"
# "Converte" has the focus: the space bar presses it; the closing message then stays on screen.
xdotool key --window "$window" space
# Wait for the message box itself: a visible dialog window of the program, not the form or one of
# the hidden helper windows that Qt also names after the program.
message_box_shown() {
  local id
  for id in $(xdotool search --onlyvisible --name "Sistema de Conversão do YRA 7" 2>/dev/null); do
    [ "$id" = "$window" ] && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && return 0
  done
  return 1
}
shown=
for _ in $(seq 600); do
  message_box_shown && { shown=1; break; }
  sleep 0.1
done
[ -n "$shown" ] || echo "warning: no message box after 60 s; the picture shows the form as it is" >&2
sleep 0.5
import -window root "$out/form.png"
echo "$out/form.png"
