#!/usr/bin/python3
"""Prints a DBF file as a third-party reader (Debian's dbfread) sees it.

Usage: dbf_dump.py FILE, or dbf_dump.py --list NAMES (a file of file names).
One JSON object per line: first the header ({"records": n, "fields": [...]}),
then the live records and after them the removed ones, each with a "_deleted" flag. Dates print
as YYYY-MM-DD, numbers as dbfread parses them.
"""
import json
import sys

import dbfread


def main(path):
    table = dbfread.DBF(path, load=True, ignore_missing_memofile=True, char_decode_errors="replace")
    fields = [[f.name, f.type, f.length, f.decimal_count] for f in table.fields]
    print(json.dumps({"records": len(table.records) + len(table.deleted), "fields": fields}))
    # dbfread keeps live and removed records apart: live ones first, each group in file order.
    rows = [(False, r) for r in table.records] + [(True, r) for r in table.deleted]
    for deleted, record in rows:
        out = {"_deleted": deleted}
        for name, value in record.items():
            out[name] = value.isoformat() if hasattr(value, "isoformat") else value
        print(json.dumps(out))


if __name__ == "__main__":
    if sys.argv[1] == "--list":
        # Many files in one run: the name of each file listed, one a line, comes
        # before its dump as a line "== NAME".
        with open(sys.argv[2]) as names:
            for name in names.read().split("\n"):
                if name:
                    print("== " + name)
                    main(name)
    else:
        main(sys.argv[1])
