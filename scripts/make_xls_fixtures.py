#!/usr/bin/env python3
"""Writes the .xls fixtures of the workbook reader's tests into tests/fixtures/.

The fixtures are committed; run this again only to change them:

    python3 scripts/make_xls_fixtures.py

Needs python3-xlwt (Debian package). xlwt writes real BIFF8 workbooks but leaves formulas without
cached results and cannot write BIFF5, encrypted files or a shared string table whose continued
strings change width; those parts are written record by record below.
"""

import datetime
import io
import os
import struct

import xlwt
from xlwt.CompoundDoc import XlsDoc

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")

# BIFF record ids
BOF, EOF, CONTINUE, FILEPASS, CODEPAGE, DATEMODE = 0x0809, 0x000A, 0x003C, 0x002F, 0x0042, 0x0022
FORMAT, XF, SST, EXTSST, BOUNDSHEET = 0x041E, 0x00E0, 0x00FC, 0x00FF, 0x0085
LABEL, LABELSST, RSTRING, NUMBER, RK, BOOLERR, FORMULA, STRING = 0x0204, 0x00FD, 0x00D6, 0x0203, 0x027E, 0x0205, 0x0006, 0x0207
INDEX, DBCELL = 0x020B, 0x00D7
MAX_RECORD_DATA = 8224

ERROR_CODES = {"#DIV/0!": 0x07, "#N/A": 0x2A, "#VALUE!": 0x0F}


def record(rid, data):
    return struct.pack("<HH", rid, len(data)) + data


def parse_records(stream):
    """[(id, data)] of a BIFF stream."""
    records, pos = [], 0
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        records.append((rid, stream[pos + 4:pos + 4 + length]))
        pos += 4 + length
        if rid == EOF and pos < len(stream) and stream[pos:pos + 4] == b"\0\0\0\0":
            break  # padding after the last substream
    return records


def split_substreams(records):
    """The records cut at each top-level BOF ... EOF: [globals, sheet1, sheet2, ...]."""
    substreams, depth = [], 0
    for rid, data in records:
        if rid == BOF:
            if depth == 0:
                substreams.append([])
            depth += 1
        substreams[-1].append((rid, data))
        if rid == EOF:
            depth -= 1
    return substreams


def join_substreams(substreams):
    """The stream again, every BOUNDSHEET pointing at its sheet's new position. Index records with
    stream positions are left out (readers do not need them)."""
    substreams = [[(rid, data) for rid, data in s if rid not in (INDEX, DBCELL, EXTSST)] for s in substreams]
    globals_size = sum(4 + len(data) for _, data in substreams[0])
    offsets, position = [], globals_size
    for sheet in substreams[1:]:
        offsets.append(position)
        position += sum(4 + len(data) for _, data in sheet)
    out, sheet_index = b"", 0
    for rid, data in substreams[0]:
        if rid == BOUNDSHEET:
            data = struct.pack("<I", offsets[sheet_index]) + data[4:]
            sheet_index += 1
        out += record(rid, data)
    for sheet in substreams[1:]:
        out += b"".join(record(rid, data) for rid, data in sheet)
    return out


def ole_file(stream, name="Workbook"):
    """An OLE2 compound file holding one stream under the given name (xlwt writes "Workbook")."""
    buffer = io.BytesIO()
    XlsDoc().save(buffer, stream)
    data = bytearray(buffer.getvalue())
    old = "Workbook\0".encode("utf-16-le")
    at = data.index(old)
    new = (name + "\0").encode("utf-16-le")
    data[at:at + 64] = new + b"\0" * (64 - len(new))
    struct.pack_into("<H", data, at + 64, len(new))
    return bytes(data)


def write(name, content):
    with open(os.path.join(FIXTURES, name), "wb") as f:
        f.write(content)


def style(num_format):
    return xlwt.easyxf(num_format_str=num_format)


def formula_result(kind, value=None):
    """The 8 result bytes of a FORMULA record."""
    if kind == "number":
        return struct.pack("<d", value)
    if kind == "text":
        return bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])
    if kind == "boolean":
        return bytes([1, 0, 1 if value else 0, 0, 0, 0, 0xFF, 0xFF])
    if kind == "error":
        return bytes([2, 0, ERROR_CODES[value], 0, 0, 0, 0xFF, 0xFF])
    return bytes([3, 0, 0, 0, 0, 0, 0xFF, 0xFF])  # empty text


def biff8_string(text):
    """Unicode string, 16-bit length: compressed when every character fits one byte."""
    if all(ord(c) < 256 for c in text):
        return struct.pack("<HB", len(text), 0) + text.encode("latin-1")
    return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")


def with_cached_results(sheet_records, results):
    """Writes cached results into the sheet's FORMULA records; a text result gets its STRING record."""
    out = []
    for rid, data in sheet_records:
        if rid == FORMULA:
            row, col = struct.unpack_from("<HH", data, 0)
            if (row, col) in results:
                kind, value = results[(row, col)]
                data = data[:6] + formula_result(kind, value) + data[14:]
                out.append((rid, data))
                if kind == "text":
                    out.append((STRING, biff8_string(value)))
                continue
        out.append((rid, data))
    return out


def values_workbook():
    """biff8_values.xls: every kind of cell record of the first sheet, and a second sheet."""
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Dados")
    sheet.write(0, 0, "Nome")
    sheet.write(1, 0, "  com espaços  ")
    sheet.write(2, 0, "ação çé")
    sheet.write(3, 0, "Ωμέγα 日本")
    sheet.write_rich_text(4, 0, [("negrito", xlwt.easyfont("bold true")), " normal"])

    sheet.write(0, 1, 42)                        # RK, integer
    sheet.write(1, 1, 1.5)                       # RK, high bits of a double
    sheet.write(2, 1, 0.1 + 0.2)                 # NUMBER
    sheet.write(3, 1, 12345678901)               # NUMBER, 11 digits
    sheet.write(4, 1, 1.23)                      # RK, integer divided by 100
    sheet.write(5, 1, -7)
    for col, value in enumerate([1, 2.5, 3, 4], start=1):  # MULRK B8:E8
        sheet.write(7, col, value)

    sheet.write(0, 2, True)
    sheet.write(1, 2, False)
    sheet.row(2).set_cell_error(2, "#DIV/0!")
    sheet.row(3).set_cell_error(2, 0x2A)  # xlwt spells the name "#N/A!"

    sheet.write(0, 3, datetime.date(2024, 3, 16), style("dd/mm/yyyy"))
    sheet.write(1, 3, datetime.datetime(2024, 3, 16, 13, 45, 30), style("dd/mm/yyyy hh:mm:ss"))
    sheet.write(2, 3, datetime.time(13, 45, 30), style("hh:mm:ss"))
    sheet.write(3, 3, 60, style("dd/mm/yyyy"))
    sheet.write(4, 3, 0.125, style("0.00%"))
    sheet.write(5, 3, 45366.999999, style("[$-416]dd/mm/yyyy"))

    sheet.write(0, 4, 1234.56789, style('"R$" #,##0.00'))
    sheet.write(1, 4, 10.00015, style("[$R$-416] #,##0.00"))
    sheet.write(2, 4, 2.71828, style('"$"#,##0.00_);("$"#,##0.00)'))  # built-in format 7
    sheet.write(3, 4, 5, style('0 "dias/mês"'))
    sheet.write(4, 4, 1234.5, style("[$-416]#,##0.00"))

    for row, text in enumerate(["=1+1", '="abc"', "=TRUE", "=1/0", '=""', "=2*3"]):
        sheet.write(row, 5, xlwt.Formula(text[1:]))

    sheet.write(0, 6, None, style("dd/mm/yyyy"))  # BLANK G1
    for col in range(0, 3):                         # MULBLANK A10:C10
        sheet.write(9, col, None, style("0.00"))

    other = book.add_sheet("Outra")
    other.write(0, 0, "segunda planilha")

    substreams = split_substreams(parse_records(book.get_biff_data()))
    # xlwt writes every text as LABELSST; Excel 97 and other writers also use LABEL.
    substreams[1].insert(-1, (LABEL, struct.pack("<HHH", 2, 6, 0) + biff8_string("rótulo Ω")))
    substreams[1] = with_cached_results(substreams[1], {
        (0, 5): ("number", 2.0),
        (1, 5): ("text", "abc"),
        (2, 5): ("boolean", True),
        (3, 5): ("error", "#DIV/0!"),
        (4, 5): ("empty", None),
        # (5, 5) keeps xlwt's own result: no cached value
    })
    return join_substreams(substreams)


def sst_records(strings):
    """SST and CONTINUE records as Excel splits them: a string's characters run on into the next
    record, which starts with an option byte for the width of the characters it holds, so a
    string can begin in one byte per character and go on in two."""
    records, current = [], bytearray(struct.pack("<II", len(strings), len(strings)))

    def room():
        return MAX_RECORD_DATA - len(current)

    def flush():
        nonlocal current
        records.append(bytes(current))
        current = bytearray()

    for text in strings:
        # The header never stands alone at the end of a record: its first character goes with it.
        first_size = 3 + (2 if text and ord(text[0]) > 255 else 1 if text else 0)
        if room() < first_size:
            flush()
        rest = text
        first = True
        while True:
            # The widest piece that fits: one byte per character while the characters allow it.
            header = 3 if first else 1
            count = 0
            wide = False
            while count < len(rest):
                c = rest[count]
                needs_wide = wide or ord(c) > 255
                size = header + (count + 1) * (2 if needs_wide else 1)
                if size > room():
                    break
                wide = needs_wide
                count += 1
            if first:
                current += struct.pack("<HB", len(text), 1 if wide else 0)
            else:
                current += bytes([1 if wide else 0])
            current += rest[:count].encode("utf-16-le" if wide else "latin-1")
            rest = rest[count:]
            first = False
            if not rest:
                break
            flush()
    flush()
    return [(SST, records[0])] + [(CONTINUE, r) for r in records[1:]]


def sst_continue_workbook():
    """biff8_sst_continue.xls: a shared string table far longer than one record."""
    latin = "início " + "x" * 9000 + " fim"
    mixed = "começo " + "y" * 8100 + " Ωμέγα 日本 " + "z" * 5000 + " fim"
    strings = ["texto %04d" % i for i in range(1, 801)] + [latin, mixed]

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Textos")
    for row, text in enumerate(strings[:800]):
        sheet.write(row, 0, text)
    sheet.write(0, 1, latin)
    sheet.write(1, 1, mixed)

    substreams = split_substreams(parse_records(book.get_biff_data()))
    globals_records, sst_written = [], False
    for rid, data in substreams[0]:
        if rid in (SST, CONTINUE):
            if not sst_written:
                globals_records += sst_records(strings)
                sst_written = True
            continue
        globals_records.append((rid, data))
    substreams[0] = globals_records
    return join_substreams(substreams)


def dates_1904_workbook():
    """biff8_1904.xls: dates in the 1904 date system."""
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = True
    sheet = book.add_sheet("Datas")
    sheet.write(0, 0, datetime.date(2024, 3, 16), style("dd/mm/yyyy"))
    sheet.write(1, 0, datetime.datetime(2024, 3, 16, 8, 30, 0), style("dd/mm/yyyy hh:mm"))
    sheet.write(2, 0, 0.5, style("hh:mm"))
    sheet.write(3, 0, 100)
    return book.get_biff_data()


def chart_first_workbook():
    """biff8_chart_first.xls: a chart sheet before the first worksheet, and a chart embedded in the
    worksheet with records of its own between BOF and EOF."""
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Dados")
    sheet.write(0, 0, "antes do gráfico")
    sheet.write(1, 0, "depois do gráfico")
    substreams = split_substreams(parse_records(book.get_biff_data()))

    worksheet = substreams[1]
    second_row = next(i for i, (rid, data) in enumerate(worksheet)
                      if rid in (LABELSST, LABEL) and struct.unpack_from("<H", data, 0)[0] == 1)
    embedded_chart = [
        (BOF, struct.pack("<HHHHII", 0x0600, 0x0020, 0x0DBB, 0x07CC, 0, 0x0600)),
        (NUMBER, struct.pack("<HHHd", 0, 0, 0, 99.0)),  # a chart's own data, not a cell of the sheet
        (EOF, b""),
    ]
    substreams[1] = worksheet[:second_row] + embedded_chart + worksheet[second_row:]

    chart_sheet = [(BOF, struct.pack("<HHHHII", 0x0600, 0x0020, 0x0DBB, 0x07CC, 0, 0x0600)), (EOF, b"")]
    chart_entry = (BOUNDSHEET, struct.pack("<IBB", 0, 0, 0x02) + struct.pack("<BB", 7, 0) + b"Grafico")
    globals_records = substreams[0]
    first_entry = next(i for i, (rid, _) in enumerate(globals_records) if rid == BOUNDSHEET)
    globals_records.insert(first_entry, chart_entry)
    return join_substreams([globals_records, chart_sheet, substreams[1]])


def filepass_workbook():
    """biff8_filepass.xls: a FILEPASS record (RC4 encryption) right after the globals' BOF."""
    substreams = split_substreams(parse_records(values_workbook()))
    rc4_header = struct.pack("<HHH", 1, 1, 1) + bytes(16) + bytes(16) + bytes(16)
    substreams[0].insert(1, (FILEPASS, rc4_header))
    return join_substreams(substreams)


def truncated_stream_workbook():
    """biff8_truncated_stream.xls: a sound container whose Workbook stream stops inside the sheet."""
    stream = values_workbook()
    substreams = split_substreams(parse_records(stream))
    globals_size = sum(4 + len(data) for _, data in substreams[0])
    return stream[:globals_size + 40]


def biff5_workbook(code_page):
    """A BIFF5 workbook ("Book" stream) with its 8-bit texts in the given code page."""
    def text5(text, length_format="<H"):
        raw = text.encode("cp1252")
        return struct.pack(length_format, len(raw)) + raw

    def xf(format_id):
        return struct.pack("<HH", 0, format_id) + bytes(12)

    def cell(row, col, xf_index):
        return struct.pack("<HHH", row, col, xf_index)

    globals_records = [
        (BOF, struct.pack("<HHHH", 0x0500, 0x0005, 0x0DBB, 0x07CC)),
        (CODEPAGE, struct.pack("<H", code_page)),
        (DATEMODE, struct.pack("<H", 0)),
        (FORMAT, struct.pack("<H", 164) + text5("dd/mm/yyyy", "<B")),
        (XF, xf(0)),
        (XF, xf(164)),
        (XF, xf(7)),
        (BOUNDSHEET, struct.pack("<IBB", 0, 0, 0) + text5("Plan1", "<B")),
        (EOF, b""),
    ]
    formula_tokens = b"\x1e\x01\x00"  # tInt 1: the formula's text does not matter here
    sheet_records = [
        (BOF, struct.pack("<HHHH", 0x0500, 0x0010, 0x0DBB, 0x07CC)),
        (LABEL, cell(0, 0, 0) + text5("Coração à € ‰")),
        (RSTRING, cell(1, 0, 0) + text5("rico") + bytes([1, 0, 1, 0])),
        (NUMBER, cell(0, 1, 0) + struct.pack("<d", 3.25)),
        (RK, cell(1, 1, 0) + struct.pack("<I", (7 << 2) | 2)),
        (NUMBER, cell(2, 1, 1) + struct.pack("<d", 45366)),
        (NUMBER, cell(3, 1, 2) + struct.pack("<d", 1.23456)),
        (FORMULA, cell(0, 2, 0) + formula_result("text") + struct.pack("<HIH", 0, 0, 3) + formula_tokens),
        (STRING, text5("resultado é")),
        (FORMULA, cell(1, 2, 0) + formula_result("number", 9.5) + struct.pack("<HIH", 0, 0, 3) + formula_tokens),
        (BOOLERR, cell(0, 3, 0) + bytes([1, 0])),
        (EOF, b""),
    ]
    return join_substreams([globals_records, sheet_records])


def main():
    os.makedirs(FIXTURES, exist_ok=True)
    write("biff8_values.xls", ole_file(values_workbook()))
    write("biff8_sst_continue.xls", ole_file(sst_continue_workbook()))
    write("biff8_1904.xls", ole_file(dates_1904_workbook()))
    write("biff8_chart_first.xls", ole_file(chart_first_workbook()))
    write("biff8_filepass.xls", ole_file(filepass_workbook()))
    write("biff8_truncated_stream.xls", ole_file(truncated_stream_workbook()))
    write("biff5_cp1252.xls", ole_file(biff5_workbook(1252), "Book"))
    write("biff5_unknown_codepage.xls", ole_file(biff5_workbook(12345), "Book"))
    write("ole_without_workbook.xls", ole_file(values_workbook(), "Contents"))
    write("encrypted_package.xlsx", ole_file(b"\0" * 64, "EncryptedPackage"))


if __name__ == "__main__":
    main()
