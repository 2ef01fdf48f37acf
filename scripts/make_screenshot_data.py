#!/usr/bin/env python3
"""Writes the data of the screenshot's long run into a folder: duplicados.xlsx, 4404 rows of the
merge (column A a duplicate taxpayer, column B the one to keep), and duplicados.sql, the taxpayers
and a property of each duplicate for a demo database. Only the standard library is used.

    python3 scripts/make_screenshot_data.py build/screenshot
"""
import pathlib
import sys
import zipfile

ROWS = 4404
folder = pathlib.Path(sys.argv[1])


def cell(ref, value):
    return f'<c r="{ref}"><v>{value}</v></c>'


rows = "".join(
    f'<row r="{r}">{cell(f"A{r}", 10000 + r)}{cell(f"B{r}", 9000 + r % 50)}</row>' for r in range(1, ROWS + 1)
)
parts = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    "</Types>",
    "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?>'
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
    '<sheets><sheet name="Duplicados" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
    'Target="worksheets/sheet1.xml"/></Relationships>',
    "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?>'
    '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
    f"<sheetData>{rows}</sheetData></worksheet>",
}
with zipfile.ZipFile(folder / "duplicados.xlsx", "w", zipfile.ZIP_DEFLATED) as archive:
    for name, text in parts.items():
        archive.writestr(name, text)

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
