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
    pedidos = "{:.2f}".format(e["pedidos_por_linha"]) if e["modo"] == "rede" else "-"
    print("| {} | {} | {} | {} | {} | {:.1f} | {:.0f} | {} | {} | {:.0f} |{}".format(
        e["rotina"], e["modo"], e["modelo"], e["planilha"], e["linhas"], e["linhas_por_s"],
        e["instrucoes_por_s"], e["commits"], pedidos, e["pico_mb"], "" if e["ok"] else " falhou"))
print()
print("| rotina | modo | nosso / legado (vezes mais rápido) | nosso / piso (tempo) |")
print("|---|---|---:|---:|")
for r in dados["razoes"]:
    print("| {} | {} | {:.1f}x | {:.2f}x |".format(r["rotina"], r["modo"], r["nosso_sobre_legado"],
                                                 r["nosso_sobre_piso"]))
if dados["leitura"]:
    print()
    print("| leitor | planilha | segundos | pico MB |")
    print("|---|---|---:|---:|")
    for l in dados["leitura"]:
        print("| {} | {} | {:.3f} | {:.0f} |".format(l["leitor"], l["planilha"], l["segundos"], l["pico_mb"]))
