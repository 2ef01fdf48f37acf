#!/usr/bin/env python3
"""Writes an .xls (BIFF8) copy of an .xlsx for the benchmark: same cells, same number formats.

    python3 bench/xls_de_xlsx.py IN.xlsx OUT.xls      (python3-openpyxl, python3-xlwt)
"""
import sys

import openpyxl
import xlwt

entrada, saida = sys.argv[1], sys.argv[2]
origem = openpyxl.load_workbook(entrada, read_only=True).active
destino = xlwt.Workbook()
folha = destino.add_sheet("Planilha1")
estilos = {}
for r, linha in enumerate(origem.iter_rows()):
    for celula in linha:
        if celula.value is None:
            continue
        formato = celula.number_format or "General"
        if formato not in estilos:
            estilos[formato] = xlwt.easyxf(num_format_str=formato)
        folha.write(r, celula.column - 1, celula.value, estilos[formato])
destino.save(saida)
