#!/usr/bin/env python3
"""The benchmark's figures as the README's Markdown tables.

    python3 bench/tabela_markdown.py build/bench/resultados.json
"""
import json
import sys

with open(sys.argv[1]) as entrada:
    dados = json.load(entrada)

print("| rotina | modo | modelo | planilha | linhas | linhas/s | instruções/s | commits | pedidos/linha | pico MB |")
print("|---|---|---|---|---:|---:|---:|---:|---:|---:|")
for e in dados["execucoes"]:
    pedidos = "{:.3f}".format(e["pedidos_por_linha"]) if e["modo"].startswith("rede") else "-"
    print("| {} | {} | {} | {} | {} | {:.1f} | {:.0f} | {} | {} | {:.0f} |{}".format(
        e["rotina"], e["modo"], e["modelo"], e["planilha"], e["linhas"], e["linhas_por_s"],
        e["instrucoes_por_s"], e["commits"], pedidos, e["pico_mb"], "" if e["ok"] else " falhou"))
print()
print("| rotina | modo | nosso / legado (vezes mais rápido) | nosso / piso (tempo) |")
print("|---|---|---:|---:|")
for r in dados["razoes"]:
    print("| {} | {} | {:.1f}x | {:.2f}x |".format(r["rotina"], r["modo"], r["nosso_sobre_legado"],
                                                 r["nosso_sobre_piso"]))
# Over the slower networks (--atrasos): round trips per row and time against the network's floor.
redes = sorted({e["modo"] for e in dados["execucoes"] if e["modo"].startswith("rede-")},
               key=lambda m: float(m[len("rede-"):-len("ms")]))
if redes:
    print()
    print("| rotina | " + " | ".join("pedidos/linha {0} / nosso ÷ piso {0}".format(m[len("rede-"):]) for m in redes) + " |")
    print("|---|" + "---:|" * len(redes))
    rotinas = []
    for e in dados["execucoes"]:
        if e["modo"] in redes and e["rotina"] not in rotinas:
            rotinas.append(e["rotina"])
    for rotina in rotinas:
        celulas = []
        for m in redes:
            nosso = [e for e in dados["execucoes"] if e["rotina"] == rotina and e["modo"] == m and e["modelo"] == "nosso"]
            razao = [r for r in dados["razoes"] if r["rotina"] == rotina and r["modo"] == m]
            celulas.append("{:.3f} / {:.2f}x".format(nosso[0]["pedidos_por_linha"] if nosso else 0,
                                                      razao[0]["nosso_sobre_piso"] if razao else 0))
        print("| {} | {} |".format(rotina, " | ".join(celulas)))
if dados["leitura"]:
    print()
    print("| leitor | planilha | segundos | pico MB |")
    print("|---|---|---:|---:|")
    for l in dados["leitura"]:
        print("| {} | {} | {:.3f} | {:.0f} |".format(l["leitor"], l["planilha"], l["segundos"], l["pico_mb"]))
