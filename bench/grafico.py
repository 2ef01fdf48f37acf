#!/usr/bin/env python3
"""The chart's data from the benchmark's JSON: rows per second of legacy, ours without reading ahead
(over the network), ours and the floor, by routine and mode (one line each).

    python3 bench/grafico.py build/bench/resultados.json build/bench/grafico.dat
"""
import json
import sys

with open(sys.argv[1]) as entrada:
    dados = json.load(entrada)
nomes = {"embutido": "embutido", "tcp": "TCP local", "rede": "rede 0,25 ms"}
taxas = {}
for execucao in dados["execucoes"]:
    if execucao["planilha"] not in ("xlsx", "-"):
        continue
    # The slower networks (--atrasos) hold only our runs and the network's floor: their own table.
    if execucao["modo"] not in nomes:
        continue
    chave = (execucao["rotina"], execucao["modo"])
    taxas.setdefault(chave, {})[execucao["modelo"]] = execucao["linhas_por_s"]
if not taxas:
    print("Nenhuma rotina medida: o gráfico fica como estava", file=sys.stderr)
    sys.exit(3)
with open(sys.argv[2], "w") as saida:
    saida.write('"" legado sem-leitura nosso piso\n')
    for (rotina, modo), valores in taxas.items():
        rotulo = "{} ({})".format(rotina.replace("UnificaCadastroDuplicados", "unificação").replace("Recadastramento", ""), nomes.get(modo, modo))
        saida.write('"{}" {} {} {} {}\n'.format(rotulo, *(valores.get(m, 0) for m in ("legado", "sem-leitura", "nosso", "piso"))))
