#!/usr/bin/env python3
"""Writes the data of the screenshot's long run into a folder: duplicados.xlsx, 4404 rows of the
merge (column A a duplicate taxpayer, column B the one to keep), and duplicados.sql, the taxpayers
and a property of each duplicate for a demo database. Only the standard library is used.

    python3 scripts/make_screenshot_data.py build/screenshot
"""
import pathlib
import sys

from make_sample_workbook import write_workbook

ROWS = 4404
folder = pathlib.Path(sys.argv[1])


write_workbook(folder / "duplicados.xlsx", [(10000 + r, 9000 + r % 50) for r in range(1, ROWS + 1)])

with open(folder / "duplicados.sql", "w", encoding="utf-8") as sql:
    for kept in range(9000, 9050):
        sql.write(f"insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '{kept:09}', "
                  f"'CONTRIBUINTE {kept}');\n")
    for r in range(1, ROWS + 1):
        code = 10000 + r
        sql.write(f"insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '{code:09}', "
                  f"'CONTRIBUINTE {code}');\n")
        sql.write(f"insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, 'I{code:08}', "
                  f"'{code:09}');\n")
    sql.write("commit;\n")
