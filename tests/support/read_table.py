#!/usr/bin/python3
"""Reads a table file with Python's own strict readers and prints what it holds.

Usage: read_table.py csv|jsonl|xlsx FILE

Output: one JSON document (ASCII, escaped) on stdout:
  {"sheets": [{"name": NAME, "rows": [[CELL, ...], ...],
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
    return [{"name": "", "rows": rows}]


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
    return [{"name": "", "rows": rows, "keys": keys}]


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path, read_only=False)
    sheets = []
    for sheet in book.worksheets:
        rows, formats, types = [], [], []
        for row in sheet.iter_rows():
            rows.append(["" if c.value is None else c.value for c in row])
            formats.append([c.number_format for c in row])
            types.append([c.data_type for c in row])
        sheets.append({"name": sheet.title, "rows": rows, "formats": formats, "types": types})
    return sheets


def main():
    kind, path = sys.argv[1], sys.argv[2]
    try:
        if kind == "xlsx":
            sheets = read_xlsx(path)
        else:
            with open(path, "rb") as f:
                data = f.read()
            sheets = read_csv(data) if kind == "csv" else read_jsonl(data)
        print(json.dumps({"sheets": sheets}))
    except Exception as e:  # every failure is the answer, not a crash
        print(json.dumps({"error": "%s: %s" % (type(e).__name__, e)}))


main()
