"""Runs the floor, the peers and the program side by side on the tables that
bench/run.sh prepared, and prints medians, ratios and the goals they meet.
Only ratios measured in one run count: times drift from run to run.

The peers and the floor take turns within each repetition, so a drift of the
machine's speed falls on all of them alike."""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time
from decimal import Decimal, InvalidOperation

HERE = os.path.dirname(os.path.abspath(__file__))
GDAL_SQL = "SELECT SUM(PRECO*QTD) FROM ITENS WHERE QTD > 0"


def env_int(name, default):
    return int(os.environ.get(name, default))


REPS = env_int("BENCH_REPS", 3)            # runs of each peer per table
FLOOR_REPS = env_int("BENCH_FLOOR_REPS", 7)  # passes of the floor per turn
KEYS = env_int("BENCH_KEYS", 200)          # keys for key to screen (fewer at 10 M)
STARTUPS = env_int("BENCH_STARTUPS", 5)


def run(cmd, **kw):
    """Runs `cmd`; returns (wall seconds, stdout, stderr). Fails loudly."""
    t0 = time.perf_counter()
    p = subprocess.run(cmd, capture_output=True, text=True, **kw)
    took = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({p.returncode}):\n{p.stderr}")
    return took, p.stdout, p.stderr


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def p95(xs):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, int(round(0.95 * (len(xs) - 1))))] if xs else float("nan")


def decimal_of(text):
    try:
        return Decimal(text.strip())
    except InvalidOperation:
        return None


def measure(n, build, table):
    dirname = os.path.dirname(table)
    bench = os.path.join(build, "bench")
    exact = decimal_of(open(os.path.join(dirname, "total.txt")).read())
    stamp = os.stat(table).st_mtime_ns
    r = {"n": n, "exact": exact, "floor": [], "shapelib": [], "gdal": [], "dbfread": []}

    peers = {
        "shapelib": [os.path.join(bench, "shp_sum"), table],
        "gdal": ["ogrinfo", "-ro", "-q", "-dialect", "SQLite", "-sql", GDAL_SQL, table],
        "dbfread": ["/usr/bin/python3", os.path.join(HERE, "dbfread_sum.py"), table],
    }
    sums = {}
    for rep in range(REPS):
        _, out, _ = run([os.path.join(bench, "floor"), table, str(FLOOR_REPS)])
        r["floor"] += [float(x) for x in out.split()]
        for name, cmd in peers.items():
            if name == "dbfread" and n >= 10_000_000 and rep > 0:
                continue  # a minute a run: once is enough at this size
            took, out, _ = run(cmd)
            r[name].append(took * 1000)
            if name == "gdal":
                m = re.search(r"=\s*([-+0-9.eE]+)", out)
                sums[name] = decimal_of(m.group(1)) if m else None
            else:
                sums[name] = decimal_of(out)

    # One handler call on an idle browse, in process (Google Benchmark).
    _, out, err = run([os.path.join(bench, "handler_bench"), "--benchmark_repetitions=5",
                       "--benchmark_min_time=0.3", "--benchmark_format=json"],
                      env=dict(os.environ, BENCH_TABLES=table))
    data = json.loads(out)
    r["handler"] = median([b["real_time"] for b in data["benchmarks"] if b.get("run_type") == "iteration"])
    m = re.search(r"^total \S+ (\S+)$", err, re.M)
    sums["program"] = decimal_of(m.group(1)) if m else None
    r["sums"] = sums

    # The program in a pty: start-up, key to screen, bytes per key, memory.
    keys = KEYS if n < 10_000_000 else max(20, KEYS // 5)
    _, out, _ = run([os.path.join(bench, "pty_bench"), "--program", os.path.join(build, "pedido"),
                     "--dir", dirname, "--startups", str(STARTUPS), "--keys", str(keys),
                     "--mem-keys", "10"])
    for line in out.splitlines():
        name, *values = line.split()
        r[name] = [float(v) for v in values]
    r["table_unchanged"] = os.stat(table).st_mtime_ns == stamp
    return r


def fmt_ms(x):
    return f"{x:.3f}" if x < 1 else f"{x:.2f}" if x < 100 else f"{x:.0f}"


def fmt_n(n):
    return f"{n // 1_000_000} M" if n >= 1_000_000 else f"{n // 1000} k"


def table(title, header, rows):
    widths = [max(len(str(x)) for x in col) for col in zip(header, *rows)]
    print(f"\n{title}")
    for i, row in enumerate([header] + rows):
        print("  " + "  ".join(str(x).rjust(w) for x, w in zip(row, widths)))
        if i == 0:
            print("  " + "  ".join("-" * w for w in widths))


def off_by(total, exact):
    if total is None:
        return "none"
    d = (total - exact).quantize(Decimal("0.01"))
    return "exact" if total.quantize(Decimal("0.01")) == exact else f"off {d:+}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("sizes", nargs="+", type=int)
    a = ap.parse_args()

    results = []
    for n in a.sizes:
        print(f"measuring {fmt_n(n)} records...", file=sys.stderr)
        results.append(measure(n, a.build, os.path.join(a.out, str(n), "ITENS.dbf")))

    print(f"pedido benchmarks, {os.cpu_count()} cores, 5 % of the records marked, "
          f"medians of {REPS} runs (peers), {REPS * FLOOR_REPS} passes (floor); times in ms")

    rows = []
    for r in results:
        fl, h = median(r["floor"]), r["handler"]
        peers = {k: median(r[k]) for k in ("shapelib", "gdal", "dbfread")}
        fastest = min(peers.values())
        rows.append([fmt_n(r["n"]), fmt_ms(fl), fmt_ms(h), fmt_ms(peers["shapelib"]), fmt_ms(peers["gdal"]),
                     fmt_ms(peers["dbfread"]), f"{h / fl:.2f}x", f"{fastest / h:.1f}x"])
    table("One handler call on an idle browse (in process) against the floor and the peers",
          ["N", "floor", "handler", "shapelib", "GDAL", "dbfread", "handler/floor", "fastest peer/handler"], rows)

    rows = []
    for r in results:
        fl = median(r["floor"])
        k, s = r["key_ms"], r["startup_ms"]
        rows.append([fmt_n(r["n"]), fmt_ms(median(k)), fmt_ms(p95(k)), fmt_ms(2 * fl + 5),
                     f"{median(k) / (2 * fl + 5):.2f}", fmt_ms(median(s)), f"{median(s) / fl:.2f}x"])
    table("Through the pty: key to screen (Down/Up, write to last byte) and start-up to the entry form",
          ["N", "key p50", "key p95", "2xfloor+5", "p50/(2xfloor+5)", "start-up", "start-up/floor"], rows)

    rows = []
    for r in results:
        rows.append([fmt_n(r["n"]), f"{int(r['mem_rss_anon_kib'][0])}", f"{int(r['mem_anonymous_kib'][0])}",
                     f"{int(r['mem_private_dirty_kib'][0])}", f"{int(r['mem_hwm_kib'][0])}"])
    table("Peak memory of the program, KiB (sampled every 2 ms; VmHWM includes shared pages)",
          ["N", "RssAnon", "Anonymous", "Private_Dirty", "VmHWM"], rows)

    rows = []
    for r in results:
        b = median(r["down_bytes"])
        g, c, mv = median(r["down_glyph_bytes"]), median(r["down_sgr_bytes"]), median(r["down_move_bytes"])
        rows.append([fmt_n(r["n"]), f"{b:.0f}", f"{median(r['down_cells']):.0f}", f"{g:.0f}", f"{c:.0f}",
                     f"{mv:.0f}", f"{b / (g + c):.2f}x", f"{b / (g + c + mv):.2f}x"])
    table("Bytes written for one Down key in a full grid, against the cells that changed",
          ["N", "bytes", "cells", "glyphs", "colour SGR", "moves", "bytes/(glyphs+colour)",
           "bytes/(glyphs+colour+moves)"], rows)

    rows = []
    for r in results:
        s, e = r["sums"], r["exact"]
        rows.append([fmt_n(r["n"]), f"{e}", off_by(s.get("program"), e), off_by(s.get("shapelib"), e),
                     off_by(s.get("gdal"), e), off_by(s.get("dbfread"), e)])
    table("Order total against the generator's exact sum (integer cents)",
          ["N", "exact", "program", "shapelib", "GDAL", "dbfread"], rows)

    by_n = {r["n"]: r for r in results}
    goals = []
    if 1_000_000 in by_n:
        r = by_n[1_000_000]
        fl, h = median(r["floor"]), r["handler"]
        fastest = min(median(r[k]) for k in ("shapelib", "gdal", "dbfread"))
        goals.append((f"1 M: handler call within 1.5x the floor ({h / fl:.2f}x)", h <= 1.5 * fl))
        goals.append((f"1 M: handler call 40x faster than the fastest peer ({fastest / h:.1f}x)", fastest >= 40 * h))
        k = median(r["key_ms"])
        goals.append((f"1 M: key to screen within 2x floor + 5 ms ({k:.1f} against {2 * fl + 5:.1f})",
                      k <= 2 * fl + 5))
        s = median(r["startup_ms"])
        goals.append((f"1 M: start-up within 3x the floor ({s / fl:.2f}x)", s <= 3 * fl))
    if 10_000 in by_n:
        k = median(by_n[10_000]["key_ms"])
        goals.append((f"10 k: key to screen under 2 ms ({k:.2f})", k < 2))
    small, large = results[0], results[-1]
    mem = [r["mem_rss_anon_kib"][0] for r in results]
    goals.append((f"memory flat in N, under 16 MiB (RssAnon {int(small['mem_rss_anon_kib'][0])} KiB at "
                  f"{fmt_n(small['n'])}, {int(large['mem_rss_anon_kib'][0])} KiB at {fmt_n(large['n'])})",
                  max(mem) < 16 * 1024 and max(mem) - min(mem) <= 1024))  # flat: peaks within 1 MiB
    if 10_000_000 in by_n:
        r = by_n[10_000_000]
        goals.append(("10 M: order total exact to the cent (" + off_by(r["sums"].get("program"), r["exact"]) +
                      "; GDAL " + off_by(r["sums"].get("gdal"), r["exact"]) + ")",
                      off_by(r["sums"].get("program"), r["exact"]) == "exact"))
    worst = max(median(r["down_bytes"]) / (median(r["down_glyph_bytes"]) + median(r["down_sgr_bytes"]))
                for r in results)
    goals.append((f"bytes per Down key within 2x the changed glyphs and colours ({worst:.2f}x)", worst <= 2))
    print("\nGoals")
    for text, met in goals:
        print(f"  {'met   ' if met else 'MISSED'}  {text}")
    for r in results:
        if not r["table_unchanged"]:
            print(f"  warning: the {fmt_n(r['n'])} table was written during the run; it is made again next time")


main()
