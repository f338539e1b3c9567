#!/usr/bin/python3
"""Prints a DBF file as Debian's dbfread sees it, one line per item, so that a
test can compare the text whole:

  header records=N date=YYYY-MM-DD length=HEADER/RECORD
  field NAME TYPE WIDTH DECIMALS          (one per field)
  live NAME=value ...                     (live records, in file order)
  deleted NAME=value ...                  (marked records, in file order)

Text values print with repr (quotes, trailing blanks already dropped by
dbfread), numbers as Python prints them, dates as YYYY-MM-DD, blanks as None.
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


def main(path):
    table = dbfread.DBF(path, load=True, ignore_missing_memofile=True)
    h = table.header
    print("header records=%d date=%04d-%02d-%02d length=%d/%d"
          % (h.numrecords, 1900 + h.year, h.month, h.day, h.headerlen, h.recordlen))
    for f in table.fields:
        print("field %s %s %d %d" % (f.name, f.type, f.length, f.decimal_count))
    for kind, records in (("live", table.records), ("deleted", table.deleted)):
        for record in records:
            print(kind + "".join(" %s=%s" % (k, show(v)) for k, v in record.items()))


if __name__ == "__main__":
    main(sys.argv[1])
