"""Peer: SUM(PRECO * QTD) over the live records with the dbfread module, as a
user would write it. Run with Debian's /usr/bin/python3. Prints the sum with two
decimals."""
import sys

from dbfread import DBF


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: dbfread_sum.py FILE.dbf")
    total = 0.0
    for record in DBF(sys.argv[1], load=False):  # deleted records are skipped
        total += record["PRECO"] * record["QTD"]
    print(f"{total:.2f}")


main()
