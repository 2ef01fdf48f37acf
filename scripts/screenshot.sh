#!/usr/bin/env bash
# Runs the desktop form under Xvfb on a demo database and keeps pictures of what a person sees, in
# build/screenshot/:
#   form-antes.png            the form at start, its status bar naming the database and the workbook
#   confirmacao.png           the question asked after "Converte" is pressed (rows, Simular, Executar)
#   resumo-simulacao.png      the summary of a dry run ("Simular (não grava)") of the button's workbook
#   form.png                  the form after the run, with its closing message
#   configuracoes.png         the settings dialog after "Testar conexão"
#   execucoes.png             "Execuções anteriores...": the reports those runs kept
#   form-execucao.png         the form during a long run: Label1, the progress bar, rate, "Cancelar"
#   resumo-parada.png         the summary after "Cancelar" stopped that run, with "Continuar da linha N"
#   confirmacao-continuar.png the question "Continuar da linha N" asks, with the rows it proposes
#   execucoes-nao-terminou.png "Execuções anteriores..." after that run, gone on, was killed outright
#   planilha.png              the file dialog a routine from the menu opens for its workbook
#   erro-configuracao.png     the form started with a mistyped key in its settings file, refusing to run
#   configuracoes-erro.png    "Configurações..." then: the file's lines to correct, the error in red
# Options: --no-build uses the programs already in build/bin; --docs also copies the pictures the
# README shows into docs/imagens/. Ends with 0 when every picture was taken, and leaves neither the
# form nor Xvfb running.
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
docs=0
for option in "$@"; do
  case "$option" in
    --no-build) build=0 ;;
    --docs) docs=1 ;;
    *) echo "usage: $0 [--no-build] [--docs]" >&2; exit 2 ;;
  esac
done
[ "$build" = 0 ] || bash scripts/build.sh

out=build/screenshot
rm -rf "$out" && mkdir -p "$out"
build/bin/conversor create-database "$out/demo.fdb" >/dev/null
isql-fb -q -i samples/demo-data.sql "$out/demo.fdb"
# Settings files must be their owner's alone.
(umask 077 && printf '[database]\ndatabase = %s\n[form]\nworkbook = %s\n' "$PWD/$out/demo.fdb" \
  "$PWD/samples/a4.xlsx" >"$out/conversor.ini")
(umask 077 && printf '[database]\ndatabse = %s\n[form]\nworkbook = %s\n' "$PWD/$out/demo.fdb" \
  "$PWD/samples/a4.xlsx" >"$out/conversor-com-erro.ini")
# A long run: 4404 merges, each committed on its own, on a database of their own.
python3 scripts/make_screenshot_data.py "$out"
build/bin/conversor create-database "$out/longa.fdb" >/dev/null
isql-fb -q -i "$out/duplicados.sql" "$out/longa.fdb"
mkdir -p "$out/longa"
(umask 077 && printf '[database]\ndatabase = %s\ncommit_every = 1 row\n[form]\nworkbook = %s\n' \
  "$PWD/$out/longa.fdb" "$PWD/$out/duplicados.xlsx" >"$out/longa/conversor.ini")

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x700x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
app=
# The form is killed outright: on SIGTERM the Firebird client shuts the embedded engine down from a
# thread of its own, which can hang with the X server gone and keep the engine's lock file held,
# and every other program using the embedded engine then waits for it.
stop_app() {
  if [ -n "$app" ]; then
    kill -KILL "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
  fi
}
stop() {
  stop_app
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap stop EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Starts the form with a settings file and waits for its window.
start_app() {
  CONVERSOR_CONFIG="$PWD/$1" build/bin/ConversaoBravela >>"$out/app.log" 2>&1 &
  app=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Sistema de Conversão do YRA 7$" | head -n 1)
  xdotool windowfocus --sync "$window"
}

# Waits (up to $2 seconds) for a visible dialog window of the form whose title matches $1 (a
# message box, the question, the settings), focuses it and prints its id. Qt also names hidden
# helper windows after the program: only a visible window of the dialog type counts. Keys then go
# to the focused window (a key sent to a named window fails when the key closes it).
wait_dialog() {
  local id
  for _ in $(seq $(($2 * 10))); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$id" = "$window" ] && continue
      if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
        xdotool windowfocus --sync "$id" 2>/dev/null || true
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  echo "no window \"$1\" after $2 s; the picture shows the screen as it is" >&2
  return 1
}

picture() {
  sleep 0.5
  import -window root "$out/$1"
  echo "$out/$1"
}

failed=0
# Waits for a dialog (see wait_dialog), takes its picture when $3 names one ("-": none) and sends
# it the keys that follow. A dialog that never comes fails the run; its picture is taken all the
# same, of the screen as it is, and the steps after it go on (and fail in turn).
answer_dialog() {
  local title=$1 seconds=$2 name=$3
  shift 3
  local found=1
  wait_dialog "$title" "$seconds" >/dev/null || { found=0; failed=1; }
  [ "$name" = - ] || picture "$name"
  [ "$found" = 0 ] || [ $# -eq 0 ] || xdotool key "$@"
}
# Gives the focus back to the form.
back_to_form() {
  sleep 0.3
  xdotool windowfocus --sync "$window"
}

start_app "$out/conversor.ini"
picture form-antes.png
# "Converte" has the focus: the space bar presses it, and the question comes first. The first time
# the run is simulated: its closing message, then its summary.
xdotool key --window "$window" space
answer_dialog "^Confirmar a execução$" 20 confirmacao.png alt+s
answer_dialog "^Sistema de Conversão do YRA 7$" 60 - Return
answer_dialog "^Resumo da execução" 20 resumo-simulacao.png Escape
# Then it runs: the closing message stays on screen.
back_to_form
xdotool key --window "$window" space
answer_dialog "^Confirmar a execução$" 20 - alt+e
answer_dialog "^Sistema de Conversão do YRA 7$" 60 form.png Return
answer_dialog "^Resumo da execução" 20 - Escape

# The settings dialog, with the connection tested.
back_to_form
xdotool key alt+c
answer_dialog "^Configurações$" 20 - alt+t
sleep 1
picture configuracoes.png
xdotool key Escape

# The reports the two runs kept.
back_to_form
xdotool key alt+r e
answer_dialog "^Execuções anteriores$" 20 execucoes.png Escape

# The first routine of the first submenu asks for its workbook.
back_to_form
xdotool key alt+r Right Return
answer_dialog "^Planilha para " 20 planilha.png Escape
stop_app

# A long run, stopped with "Cancelar" (Esc) a few seconds in: the form while it runs, the summary
# after the stop, and the question its "Continuar da linha N" asks.
start_app "$out/longa/conversor.ini"
xdotool key --window "$window" space
answer_dialog "^Confirmar a execução$" 20 - alt+e
sleep 2.5
xdotool windowfocus --sync "$window"
picture form-execucao.png
xdotool key Escape
answer_dialog "^Sistema de Conversão do YRA 7$" 60 mensagem-parada.png Return
answer_dialog "^Resumo da execução" 20 resumo-parada.png alt+c
answer_dialog "^Confirmar a execução$" 20 confirmacao-continuar.png alt+e
# The run that goes on is killed outright a moment in: started again, the form lists it as not
# finished, with up to where it was committed.
sleep 1.5
stop_app
start_app "$out/longa/conversor.ini"
xdotool key alt+r e
answer_dialog "^Execuções anteriores$" 20 execucoes-nao-terminou.png Escape
stop_app

# A mistyped key in the settings file: the form says so at start and runs nothing.
start_app "$out/conversor-com-erro.ini"
answer_dialog "^Sistema de Conversão do YRA 7$" 20 erro-configuracao.png Return
# "Configurações..." shows the file's lines, to correct the key there.
back_to_form
xdotool key alt+c
answer_dialog "^Configurações$" 20 configuracoes-erro.png Escape
stop_app

# The pictures the README shows.
if [ "$docs" = 1 ]; then
  mkdir -p docs/imagens
  # The README's, and the user guide's (docs/guia-do-usuario.md).
  for picture in confirmacao.png form-execucao.png resumo-parada.png resumo-simulacao.png form-antes.png \
    form.png configuracoes.png configuracoes-erro.png execucoes.png confirmacao-continuar.png \
    erro-configuracao.png planilha.png execucoes-nao-terminou.png; do
    [ -f "$out/$picture" ] && cp "$out/$picture" docs/imagens/
  done
fi
exit "$failed"
