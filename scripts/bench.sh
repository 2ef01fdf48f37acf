#!/usr/bin/env bash
# The benchmark, in one command: installs what it needs (the Firebird server, the peers xlsx2csv and
# openpyxl, xlwt for the .xls workbooks, gnuplot for the chart), builds conversor_bench, starts a
# Firebird server of its own on 127.0.0.1:3051 (its own configuration, lock folder and copy of the
# security database, so that it never meets the CI server on 3050), runs the benchmark, stops the
# server and draws the chart. Figures: build/bench/resultados.json.
#
#   bash scripts/bench.sh                 production scale (the database is generated once, cached)
#   bash scripts/bench.sh --escala 0.05   a small run while developing
#   bash scripts/bench.sh --rotinas nenhuma   the workbook reading alone
#   bash scripts/bench.sh --atrasos 1,5   the slower simulated networks (ms each way) where only our
#                                         runs go, against the network's floor (the default)
#   bash scripts/bench.sh --diario        the journal's cost per run (time, bytes) and the undo's time
#                                         against the run's, embedded and over the simulated network;
#                                         figures in build/bench/diario.json and diario.txt, no chart
#   bash scripts/bench.sh --help          every option of build/bin/conversor_bench
#   bash scripts/bench.sh --formulario    cnae (20,000 rows) through the form against the command line;
#                                         --linhas N --repeticoes R; no server is started
#
# Only the full run (production scale, three repetitions, every routine) replaces the chart the
# README shows, bench/grafico.png; any other run draws build/bench/grafico.png.
set -euo pipefail
cd "$(dirname "$0")/.."

# The form against the command line: embedded, on Qt's offscreen platform; figures in
# build/bench/formulario.json.
if [ "${1:-}" = --formulario ]; then
  bash scripts/setup.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERSOR_BUILD_GUI=ON -DCONVERSOR_BUILD_BENCH=ON >/dev/null
  cmake --build build -j"$(nproc)" --target conversor_bench conversor
  mkdir -p build/bench
  build/bin/conversor_bench --saida build/bench "$@" | tee build/bench/formulario.txt
  exit "${PIPESTATUS[0]}"
fi

# The options alone: nothing is measured, no server started, no chart drawn.
for argument in "$@"; do
  if [ "$argument" = --help ] || [ "$argument" = -h ]; then
    bash scripts/setup.sh
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERSOR_BUILD_BENCH=ON >/dev/null
    cmake --build build -j"$(nproc)" --target conversor_bench >/dev/null
    exec build/bin/conversor_bench --help
  fi
done

bash scripts/setup.sh
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
missing=()
for p in xlsx2csv python3-openpyxl python3-xlwt gnuplot-nox firebird3.0-server; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [[ " ${missing[*]} " == *" firebird3.0-server "* ]]; then
    # A generated SYSDBA password for this machine; it never enters the repository.
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)
    echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $password" |
      "${sudo_cmd[@]}" debconf-set-selections
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The package starts its own server on 3050 at install; the tests' script starts one when needed.
  "${sudo_cmd[@]}" /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERSOR_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target conversor_bench conversor

# A server of the benchmark's own on port 3051 (loopback, its own configuration, security database
# copy and lock folder), so that it never meets the CI server on 3050.
port=3051
state=$(pwd)/build/bench/servidor
rm -rf "$state"
bash scripts/firebird-private-server.sh start "$state" "$port" >/dev/null
trap 'bash scripts/firebird-private-server.sh stop "$state"' EXIT

eval "$("${sudo_cmd[@]}" grep -E '^ISC_(USER|PASSWORD)=' /etc/firebird/3.0/SYSDBA.password)"
export ISC_USER ISC_PASSWORD
table=build/bench/tabela.txt
for argument in "$@"; do [ "$argument" != --diario ] || table=build/bench/diario.txt; done
build/bin/conversor_bench --saida build/bench --porta-servidor "$port" "$@" | tee "$table"
[ "$table" = build/bench/tabela.txt ] || exit 0

# The chart: ours against the original's cost model and the floor, rows per second.
# A run of the reading alone (--rotinas nenhuma) draws none.
chart=bench/grafico.png
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --escala) [ "${args[i + 1]:-}" = 1 ] || chart=build/bench/grafico.png ;;
    --repeticoes) [ "${args[i + 1]:-0}" -ge 3 ] 2>/dev/null || chart=build/bench/grafico.png ;;
    --rotinas) chart=build/bench/grafico.png ;;
  esac
done
if /usr/bin/python3 bench/grafico.py build/bench/resultados.json build/bench/grafico.dat; then
  gnuplot -e "dados='build/bench/grafico.dat'; saida='$chart'" bench/grafico.gp
  echo "Gráfico: $chart"
fi
