#!/usr/bin/python3
"""Prints the record count that each reader trusting a DBF header takes from it.

One "reader count" line per reader: python3-dbf, dbfread (its header) and GDAL
(ogrinfo's feature count); "reader error: ..." when one cannot read the file.
"""
import re
import subprocess
import sys

import dbf
import dbfread


def python3_dbf(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        return len(table)
    finally:
        table.close()


def dbfread_header(path):
    return dbfread.DBF(path, ignore_missing_memofile=True).header.numrecords


def gdal(path):
    out = subprocess.run(["ogrinfo", "-ro", "-so", "-al", path], capture_output=True, text=True, check=True)
    found = re.search(r"^Feature Count: (\d+)$", out.stdout, re.M)
    if not found:
        raise ValueError("no feature count in: " + out.stdout + out.stderr)
    return int(found.group(1))


def main(path):
    for name, reader in (("python3-dbf", python3_dbf), ("dbfread", dbfread_header), ("gdal", gdal)):
        try:
            print(name, reader(path))
        except Exception as e:  # each reader's failure is reported, not raised
            print(name, "error:", str(e).replace("\n", " "))


if __name__ == "__main__":
    main(sys.argv[1])
