#!/usr/bin/python3
"""Prints DBF files as Debian's dbfread reads them, for tests/support/dbfread.h.

Usage: dbfread_dump.py FILE, or dbfread_dump.py --list NAMES (a file of file
names, one a line: many files in one run, each introduced by a line "== NAME").

One tab-separated line per item:
  header  RECORDS  YYYY-MM-DD  HEADER_LENGTH  RECORD_LENGTH   (the header's own)
  field   NAME  TYPE  WIDTH  DECIMALS                         (one per field)
  live    NAME=value ...                 (the records dbfread reads, in file order)
  deleted NAME=value ...                 (the marked ones, in file order)
Values print as Python's repr (texts quoted, their trailing blanks already
dropped by dbfread; numbers as Python prints them; blanks as None), dates as
YYYY-MM-DD. A repr never holds a tab or a line break, so the fields split exactly.
"""
import sys

try:
    import dbfread
except ImportError:
    print("python3-dbfread is missing: run tools/install-deps.sh test", file=sys.stderr)
    sys.exit(3)


def show(value):
    if hasattr(value, "isoformat"):
        return value.isoformat()
    return repr(value)


def dump(path):
    table = dbfread.DBF(path, load=True, ignore_missing_memofile=True, char_decode_errors="replace")
    h = table.header
    print("header\t%d\t%04d-%02d-%02d\t%d\t%d"
          % (h.numrecords, 1900 + h.year, h.month, h.day, h.headerlen, h.recordlen))
    for f in table.fields:
        print("field\t%s\t%s\t%d\t%d" % (f.name, f.type, f.length, f.decimal_count))
    for kind, records in (("live", table.records), ("deleted", table.deleted)):
        for record in records:
            print(kind + "".join("\t%s=%s" % (k, show(v)) for k, v in record.items()))


if __name__ == "__main__":
    if sys.argv[1] == "--list":
        with open(sys.argv[2]) as names:
            for name in names.read().split("\n"):
                if name:
                    print("== " + name)
                    dump(name)
    else:
        dump(sys.argv[1])
