#!/usr/bin/python3
"""Reads a table file with Python's own strict readers and prints what it holds.

Usage: read_table.py csv|jsonl|xlsx FILE [ROWS]
ROWS (xlsx only): comma-separated 0-based row numbers to print, negative ones
counting from each sheet's end; all rows when left out.

Output: one JSON document (ASCII, escaped) on stdout:
  {"sheets": [{"name": NAME, "row_count": N, "rows": [[CELL, ...], ...],
               "keys": [[KEY, ...], ...],       jsonl: each object's keys in order
               "formats": [[FORMAT, ...], ...]  xlsx: each cell's number format
               "types": [[TYPE, ...], ...]}]}   xlsx: each cell's data type
or {"error": MESSAGE} when the file breaks the format's rules.
csv: the file must start with a UTF-8 byte-order mark and end each record with
CR LF. jsonl: every line one object whose values are all strings.
"""
import csv
import io
import json
import sys


def read_csv(data):
    bom = b"\xef\xbb\xbf"
    if not data.startswith(bom):
        raise ValueError("no UTF-8 byte-order mark")
    if data and not data.endswith(b"\r\n"):
        raise ValueError("the last record does not end in CR LF")
    text = data[len(bom):].decode("utf-8", "strict")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    return [{"name": "", "row_count": len(rows), "rows": rows}]


def read_jsonl(data):
    rows, keys = [], []
    text = data.decode("utf-8", "strict")
    if text and not text.endswith("\n"):
        raise ValueError("the last line does not end in LF")
    for line in text.split("\n")[:-1]:
        pairs = json.loads(line, object_pairs_hook=list)
        if not isinstance(pairs, list) or not all(isinstance(v, str) for _, v in pairs):
            raise ValueError("not an object of strings: " + line)
        keys.append([k for k, _ in pairs])
        rows.append([v for _, v in pairs])
    return [{"name": "", "row_count": len(rows), "rows": rows, "keys": keys}]


def read_xlsx(path, wanted):
    import openpyxl
    from openpyxl.utils.escape import unescape

    def text_of(value):  # the characters a string cell stands for, as Excel reads them
        return "" if value is None else unescape(value) if isinstance(value, str) else value

    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for sheet in book.worksheets:
        all_rows = list(sheet.iter_rows())
        picked = range(len(all_rows)) if wanted is None else [
            i if i >= 0 else len(all_rows) + i for i in wanted]
        rows, formats, types = [], [], []
        for i in picked:
            row = all_rows[i]
            rows.append([text_of(c.value) for c in row])
            formats.append([c.number_format for c in row])
            types.append([c.data_type for c in row])
        sheets.append({"name": sheet.title, "row_count": len(all_rows), "rows": rows,
                       "formats": formats, "types": types})
    return sheets


def main():
    kind, path = sys.argv[1], sys.argv[2]
    wanted = [int(i) for i in sys.argv[3].split(",")] if len(sys.argv) > 3 and sys.argv[3] else None
    try:
        if kind == "xlsx":
            sheets = read_xlsx(path, wanted)
        else:
            with open(path, "rb") as f:
                data = f.read()
            sheets = read_csv(data) if kind == "csv" else read_jsonl(data)
        print(json.dumps({"sheets": sheets}))
    except Exception as e:  # every failure is the answer, not a crash
        print(json.dumps({"error": "%s: %s" % (type(e).__name__, e)}))


main()
