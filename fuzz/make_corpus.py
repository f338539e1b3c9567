#!/usr/bin/python3
"""Writes the committed corpus of the table fuzzer: sound and damaged ITENS
tables, some followed by operations (the numbering of table_fuzzer.cpp's Op).
   fuzz/make_corpus.py [DIR]   (default: fuzz/corpus beside this script)"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")

(GO_TOP, GO_BOTTOM, SKIP_SMALL, SKIP_LARGE, GO_TO, READ_FIELDS, EVAL_READ, EVAL_SUM, APPEND, ASSIGN_NUMBER,
 ASSIGN_TEXT, ASSIGN_DATE, ASSIGN_OTHER, DELETE, ZAP, REOPEN, SET_DELETED, FAULT, EVAL_CHANGING, OPEN_AGAIN,
 EXPRESSION) = range(21)
# The operations reached by bytes from 0xF0 on.
SYNC, FOREIGN, NAME_GONE, SYNC_FAILS, DURABLE = range(0xF0, 0xF5)

ITENS = [("COD", "N", 4, 0), ("DESCRICAO", "C", 20, 0), ("PRECO", "N", 9, 2), ("QTD", "N", 3, 0),
         ("DATA", "D", 8, 0)]


def descriptor(name, kind, width, decimals):
    return name.encode().ljust(11, b"\0") + kind.encode() + bytes(4) + bytes([width & 0xFF, decimals]) + bytes(14)


def table(fields, records, count=None, end_mark=True, version=3, header_length=None, record_length=None,
          terminator=b"\r\0"):
    descs = b"".join(descriptor(*f) for f in fields)
    hl = 32 + len(descs) + len(terminator) if header_length is None else header_length
    rl = 1 + sum(f[2] | (f[3] << 8 if f[1] == "C" else 0) for f in fields) if record_length is None else record_length
    n = len(records) if count is None else count
    head = bytes([version, 124, 3, 5]) + struct.pack("<IHH", n, hl, rl) + bytes(20)
    body = b"".join(r.encode("latin-1") if isinstance(r, str) else r for r in records)
    return head + descs + terminator + body + (b"\x1a" if end_mark else b"")


def item(mark, cod, descr, price, qtd, date):
    return mark + cod.rjust(4) + descr.ljust(20) + price.rjust(9) + qtd.rjust(3) + date.ljust(8)


R1 = item(" ", "1", "Produto 0000000001", "12.50", "2", "20240301")
R2 = item("*", "2", "Produto 0000000002", "7.25", "1", "20240302")
R3 = item(" ", "3", "Produto 0000000003", "999999.99", "999", "20241231")


def with_ops(data, ops):
    return data + bytes(ops) + struct.pack("<H", len(ops)) + b"\xf5"


def main():
    os.makedirs(OUT, exist_ok=True)
    items = table(ITENS, [R1, R2, R3])
    garbage = [
        item(" ", "12a4", "x", "1e5", "-", "2024133"),
        item(" ", "-0", "", "-.5", "+3", "00000000"),
        item(" ", "9999", "y", "****.**", "  1", "        "),
        item(" ", " - 1", "z", " 12.345 ", "1 2", "99999999"),
    ]
    wide = [("N", "N", 40, 13), ("M", "N", 40, 0)]
    wide_records = [" " + "9" * 26 + "." + "9" * 13 + "9" * 40, " " + " " * 39 + "1" + "-" + "9" * 39]
    cases = {
        "empty_shipped.dbf": open(os.path.join(HERE, "..", "data", "ITENS.dbf"), "rb").read(),
        "items_one_marked.dbf": items,
        "items_no_end_mark.dbf": table(ITENS, [R1, R2, R3], end_mark=False),
        "items_stale_count.dbf": table(ITENS, [R1, R2, R3], count=1),
        "items_partial_record.dbf": items[:-1] + R1[:17].encode(),
        "all_marked.dbf": table(ITENS, [R2, R2]),
        "short_header.dbf": items[:20],
        "bad_version.dbf": b"\x30" + items[1:],
        "header_past_end.dbf": table(ITENS, [R1], header_length=0x2000),
        "header_inside_descriptors.dbf": table(ITENS, [R1], header_length=100),
        "unknown_type.dbf": table([("COD", "X", 4, 0)] + ITENS[1:], [R1]),
        "zero_width.dbf": table([("COD", "N", 0, 0)] + ITENS[1:], [R1], record_length=45),
        "numeric_decimals_too_many.dbf": table([("PRECO", "N", 3, 2)], [" 1.5"]),
        "record_length_mismatch.dbf": table(ITENS, [R1], record_length=44),
        "no_fields.dbf": table([], [], header_length=33),
        "early_terminator.dbf": table(ITENS[:2], [R1[:25]], header_length=32 + 5 * 32 + 2),
        "numeric_garbage.dbf": table(ITENS, garbage),
        "wide_numbers.dbf": table(wide, wide_records),
        "long_character.dbf": table([("DESCRICAO", "C", 300 & 0xFF, 300 >> 8)], [" " + "a" * 300]),
        "logical.dbf": table([("COD", "N", 4, 0), ("OK", "L", 1, 0)], ["    1T", "*   2f", "    3?", "      "]),
        "control_character_name.dbf": table([("\x01X", "C", 2, 0)], [" xy"]),
    }
    everything = [0x09, READ_FIELDS, GO_BOTTOM, SKIP_SMALL, 0xFE, SKIP_LARGE, 1, GO_TO, 202, EVAL_READ, 0, 0,
                  EVAL_READ, 0x1F, 5, EVAL_SUM, 0, EVAL_SUM, 0x42, 9, APPEND, ASSIGN_NUMBER, 1, 0, 4,
                  ASSIGN_NUMBER, 3, 0, 8, ASSIGN_NUMBER, 4, 1, 250, 1, 2, 3, 4, 5, 6, 7, 8,
                  ASSIGN_TEXT, 2, 0, 5, *b"abcde", ASSIGN_DATE, 5, 0, 0, 0xE8, 0x07, 2, 29,
                  ASSIGN_OTHER, 1, 0, 1, 3, DELETE, SKIP_SMALL, 1, SET_DELETED, 1, GO_TOP,
                  EVAL_CHANGING, 0, 3, 0, 1, 5, EXPRESSION, 0, EXPRESSION, 17, *b"QTD*PRECO/(COD-1)",
                  REOPEN, 0, ZAP, APPEND, REOPEN, 0]
    faults = [0x0B, APPEND, FAULT, 0, 0x10, 0x00, APPEND, ASSIGN_NUMBER, 1, 2, SKIP_SMALL, 1, FAULT, 6,
              FAULT, 1, 0xD0, 0x00, GO_TO, 3, EVAL_SUM, 0, FAULT, 6, FAULT, 2, ZAP, FAULT, 4, 1, REOPEN, 0,
              FAULT, 6, REOPEN, 0]
    locks = [0x08, OPEN_AGAIN, 0, OPEN_AGAIN, 5, READ_FIELDS, REOPEN, 2, ZAP, APPEND, OPEN_AGAIN, 1, REOPEN, 3,
             APPEND, DELETE, ASSIGN_NUMBER, 1, 0, REOPEN, 4, EVAL_CHANGING, 5, 0, 0, 0]
    cases["items_every_operation"] = with_ops(items, everything)
    cases["items_faults"] = with_ops(items, faults)
    cases["items_locks_and_modes"] = with_ops(items, locks)
    cases["empty_every_operation"] = with_ops(cases["empty_shipped.dbf"], everything)
    cases["garbage_every_operation"] = with_ops(cases["numeric_garbage.dbf"], everything)
    # Flag 0x80 and the byte 0xA7 repeat the records past 1.5 MiB, enough for the parallel total.
    grown = [0x88, 0xA7, EVAL_SUM, 0, GO_BOTTOM, DELETE, EVAL_SUM, 1, EVAL_READ, 0, 0, FAULT, 1, 0x00, 0x90,
             EVAL_SUM, 0, FAULT, 6, APPEND, ASSIGN_NUMBER, 3, 0, 4, EVAL_SUM, 0, REOPEN, 0, EVAL_SUM, 0]
    cases["items_grown_totals"] = with_ops(items, grown)
    cases["wide_grown_totals"] = with_ops(cases["wide_numbers.dbf"], [0x80, 0xA7, EVAL_SUM, 2, 1, 0, 2, 0])
    cases["logical_every_operation"] = with_ops(cases["logical.dbf"], everything)
    cases["wide_sums"] = with_ops(cases["wide_numbers.dbf"], [0, EVAL_SUM, 2, 1, 0, 2, 0, EVAL_SUM, 2, 1, 0, 1, 0,
                                                              EVAL_SUM, 3, 2, 0, READ_FIELDS])
    # The file's own rules: an added record written when the table leaves it, its
    # count after it, one sync per batch of writes; then the same with durable
    # writes, which sync the record before its count.
    durable = [0x08, APPEND, ASSIGN_NUMBER, 1, 0, 7, SYNC, GO_TOP, SYNC, SYNC, DELETE, SKIP_SMALL, 1, SYNC,
               APPEND, ASSIGN_TEXT, 2, 0, 3, *b"abc", REOPEN, 0, SYNC, DURABLE, APPEND, ASSIGN_NUMBER, 1, 0, 8,
               GO_BOTTOM, SYNC, APPEND, EVAL_SUM, 0, ZAP, APPEND, REOPEN, 0]
    # Another program appends (with and without an end mark after its records),
    # cuts the file, leaves part of a record; the table's appends, scans and
    # close follow the file.
    foreign = [0x09, APPEND, ASSIGN_NUMBER, 1, 0, 5, FOREIGN, 0x04, GO_BOTTOM, FOREIGN, 0x40, APPEND,
               EVAL_SUM, 0, FOREIGN, 0x01, 2, GO_TO, 4, EVAL_READ, 0, 0, FOREIGN, 0x02, 10, APPEND, GO_TOP,
               FOREIGN, 0x48, REOPEN, 0, FOREIGN, 0x01, 0, APPEND, EVAL_CHANGING, 0, 3, 0, 1, 5, REOPEN, 0]
    # The file's name leads elsewhere, then back; a sync that fails.
    named = [0x0A, APPEND, ASSIGN_NUMBER, 1, 0, 9, NAME_GONE, GO_TOP, NAME_GONE, GO_TOP, SYNC_FAILS, APPEND,
             GO_BOTTOM, SYNC, SYNC_FAILS, SYNC, NAME_GONE, ZAP, NAME_GONE, ZAP, REOPEN, 0]
    cases["items_syncs_and_counts"] = with_ops(items, durable)
    cases["items_changed_behind_the_table"] = with_ops(items, foreign)
    cases["empty_changed_behind_the_table"] = with_ops(cases["empty_shipped.dbf"], foreign)
    cases["items_name_gone_and_failed_syncs"] = with_ops(items, named)
    for name, data in cases.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    # Findings made by hand beside those the fuzzer minimised (fuzz/regressions).
    big = " 9100000000000000000"
    found = {
        # Three products of two 19-digit factors pass what 128 bits hold.
        "sum_products_past_128_bits": with_ops(table([("A", "N", 19, 0), ("B", "N", 19, 0)], [big + big[1:]] * 3),
                                               [0, EVAL_SUM, 2, 1, 0, 2, 0]),
    }
    for name, data in found.items():
        with open(os.path.join(HERE, "regressions", name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
