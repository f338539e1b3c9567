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


THREADS = sorted({4, 8, os.cpu_count() or 1})  # the floor's thread counts; the fastest is its best
PINS = {1: "0", 2: "0,1"}                       # pinned legs: cores -> taskset's CPU list
PEERS_UP_TO = 10_000_000                        # the peers take minutes at 100 M


def pinned(cores, cmd):
    return ["taskset", "-c", PINS[cores]] + cmd


CATALOG = {}  # the product catalogue of the legs with one loaded: file, products, text bytes


def handler_ms(bench, table, cmd_prefix=()):
    """One handler call on an idle browse, in process (Google Benchmark): the
    mean time of each repetition, the total the call computed, and (with a
    catalogue given) the mean time of each repetition with it loaded."""
    env = dict(os.environ, BENCH_TABLES=table)
    if CATALOG:
        env["BENCH_CATALOG"] = CATALOG["file"]
    _, out, err = run(list(cmd_prefix) + [os.path.join(bench, "handler_bench"), "--benchmark_repetitions=3",
                                           "--benchmark_min_time=0.1", "--benchmark_format=json"], env=env)
    data = json.loads(out)
    m = re.search(r"^total \S+ (\S+)$", err, re.M)

    def times(prefix):
        return [b["real_time"] for b in data["benchmarks"]
                if b.get("run_type") == "iteration" and b["name"].startswith(prefix + "/")]
    return times("F_QOR_idle"), decimal_of(m.group(1)) if m else None, times("F_QOR_idle_catalog")


def pty_samples(build, dirname, keys, extra):
    _, out, _ = run([os.path.join(build, "bench", "pty_bench"), "--program", os.path.join(build, "pedido"),
                     "--dir", dirname, "--keys", str(keys)] + extra)
    r = {}
    for line in out.splitlines():
        name, *values = line.split()
        r[name] = [float(v) for v in values]
    return r


def measure(n, build, table):
    dirname = os.path.dirname(table)
    bench = os.path.join(build, "bench")
    floor = os.path.join(bench, "floor")
    exact = decimal_of(open(os.path.join(dirname, "total.txt")).read())
    stamp = os.stat(table).st_mtime_ns
    r = {"n": n, "exact": exact, "shapelib": [], "gdal": [], "dbfread": [], "handler": []}
    for t in THREADS + [1]:
        r[f"floor_{t}"] = []
    for cores in PINS:
        r[f"floor_pinned_{cores}"] = []
        r[f"handler_pinned_{cores}"] = []
        r[f"handler_pinned_{cores}_catalog"] = []
    r["handler_catalog"] = []

    peers = {
        "shapelib": [os.path.join(bench, "shp_sum"), table],
        "gdal": ["ogrinfo", "-ro", "-q", "-dialect", "SQLite", "-sql", GDAL_SQL, table],
        "dbfread": ["/usr/bin/python3", os.path.join(HERE, "dbfread_sum.py"), table],
    } if n <= PEERS_UP_TO else {}
    sums = {}
    for rep in range(REPS):
        # The floors at every thread count and pinned, the handler call with all
        # cores and pinned, then the peers: in turns, so that the machine's
        # drift falls on all of them alike.
        for t in [1] + THREADS:
            _, out, _ = run([floor, table, str(FLOOR_REPS), str(t)])
            r[f"floor_{t}"] += [float(x) for x in out.split()]
        for cores in PINS:
            # Pinned to k cores the floor may use 1 to k threads: the fastest counts.
            best = []
            for t in range(1, cores + 1):
                _, out, _ = run(pinned(cores, [floor, table, str(FLOOR_REPS), str(t)]))
                best.append([float(x) for x in out.split()])
            r[f"floor_pinned_{cores}"] += min(best, key=median)
        times, sums["program"], with_catalog = handler_ms(bench, table)
        r["handler"] += times
        r["handler_catalog"] += with_catalog
        for cores in PINS:
            times, _, with_catalog = handler_ms(bench, table, pinned(cores, []))
            r[f"handler_pinned_{cores}"] += times
            r[f"handler_pinned_{cores}_catalog"] += with_catalog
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

    for key in ["handler"] + [f"handler_pinned_{cores}" for cores in PINS]:
        r[key] = median(r[key])
        r[key + "_catalog"] = median(r[key + "_catalog"])
    r["sums"] = sums

    # The program in a pty: start-up, key to screen, bytes per key, memory; then
    # key to screen with the program pinned.
    keys = KEYS if n < 10_000_000 else max(20, KEYS // 5) if n < 100_000_000 else max(10, KEYS // 20)
    r.update(pty_samples(build, dirname, keys, ["--startups", str(STARTUPS), "--mem-keys", "10"]))
    if CATALOG:
        # With the catalogue loaded: start-up and memory beside the figures above;
        # key to screen with and without it in turns (a single run of each
        # differs by more than a catalogue could make), pooled.
        r["catalog"] = pty_samples(build, dirname, 10, ["--startups", str(STARTUPS), "--mem-keys", "10",
                                                        "--catalog", CATALOG["file"]])
        r["catalog"]["key_ms"], r["key_ms_beside_catalog"] = [], []
        for _ in range(2):
            for key, extra in (("key_ms_beside_catalog", []), ("catalog", ["--catalog", CATALOG["file"]])):
                p = pty_samples(build, dirname, max(10, keys // 2), ["--startups", "0", "--mem-keys", "0"] + extra)
                (r["catalog"]["key_ms"] if key == "catalog" else r[key]).extend(p["key_ms"])
    if n >= 1_000_000:
        for cores, cpus in PINS.items():
            p = pty_samples(build, dirname, max(10, keys // 2), ["--startups", "0", "--mem-keys", "0", "--pin", cpus])
            r[f"key_ms_pinned_{cores}"] = p["key_ms"]
    r["table_unchanged"] = os.stat(table).st_mtime_ns == stamp
    return r


def floor_best(r):
    """The fastest of the floor's thread counts: (median ms, threads)."""
    return min((median(r[f"floor_{t}"]), t) for t in THREADS)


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


def ratio(a, b):
    return f"{a / b:.2f}x"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--catalog", help="a product catalogue for the legs with one loaded")
    ap.add_argument("--catalog-products", type=int, default=0)
    ap.add_argument("--catalog-text-bytes", type=int, default=0)
    ap.add_argument("sizes", nargs="+", type=int)
    a = ap.parse_args()
    if a.catalog:
        CATALOG.update(file=a.catalog, products=a.catalog_products, text_bytes=a.catalog_text_bytes)

    results = []
    for n in a.sizes:
        print(f"measuring {fmt_n(n)} records...", file=sys.stderr)
        results.append(measure(n, a.build, os.path.join(a.out, str(n), "ITENS.dbf")))

    print(f"pedido benchmarks, {os.cpu_count()} cores, 5 % of the records marked, "
          f"medians of {REPS} runs (peers), {REPS * FLOOR_REPS} passes (floor); times in ms")
    print("\nThe floor: the file read in 64 KiB chunks with pread and the XOR of its 64-bit words, by 1 thread\n"
          "and by 4, 8 and all cores (the fastest is the best); pinned with taskset to core 0, and to cores\n"
          "0 and 1 (the faster of 1 and 2 threads). It replaces the earlier floor of 1 MiB reads summed\n"
          "once: a block larger than a core's L2 makes the kernel's copy and the pass run from L3 or\n"
          "memory, about 3x slower on one core, a floor no scan should be measured against.")

    rows = []
    for r in results:
        best, t = floor_best(r)
        rows.append([fmt_n(r["n"]), fmt_ms(median(r["floor_1"]))] + [fmt_ms(median(r[f"floor_{x}"])) for x in THREADS] +
                    [f"{fmt_ms(best)} ({t})", fmt_ms(median(r["floor_pinned_1"])), fmt_ms(median(r["floor_pinned_2"]))])
    table("The floor", ["N", "1 thread"] + [f"{x} threads" for x in THREADS] +
          ["best (threads)", "pinned 1 core", "pinned 2 cores"], rows)

    rows = []
    for r in results:
        best, _ = floor_best(r)
        h = r["handler"]
        peers = {k: median(r[k]) for k in ("shapelib", "gdal", "dbfread")}
        fastest = min(peers.values()) if r["shapelib"] else float("nan")
        rows.append([fmt_n(r["n"]), fmt_ms(h), fmt_ms(best), ratio(h, best),
                     fmt_ms(r["handler_pinned_1"]), fmt_ms(median(r["floor_pinned_1"])),
                     ratio(r["handler_pinned_1"], median(r["floor_pinned_1"])),
                     fmt_ms(r["handler_pinned_2"]), fmt_ms(median(r["floor_pinned_2"])),
                     ratio(r["handler_pinned_2"], median(r["floor_pinned_2"])),
                     fmt_ms(peers["shapelib"]), fmt_ms(peers["gdal"]), fmt_ms(peers["dbfread"]),
                     f"{fastest / h:.1f}x"])
    table("One handler call on an idle browse (in process) against the floor and the peers",
          ["N", "all cores", "best floor", "ratio", "pinned 1", "floor", "ratio", "pinned 2", "floor", "ratio",
           "shapelib", "GDAL", "dbfread", "fastest peer/handler"], rows)

    rows = []
    for r in results:
        best, _ = floor_best(r)
        k, s = r["key_ms"], r["startup_ms"]
        row = [fmt_n(r["n"]), fmt_ms(median(k)), fmt_ms(p95(k)), fmt_ms(1.3 * best + 1), f"{median(k) / (1.3 * best + 1):.2f}"]
        for cores in PINS:
            if f"key_ms_pinned_{cores}" in r:
                kp, fl = median(r[f"key_ms_pinned_{cores}"]), median(r[f"floor_pinned_{cores}"])
                row += [fmt_ms(kp), fmt_ms(1.3 * fl + 1), f"{kp / (1.3 * fl + 1):.2f}"]
            else:
                row += ["-", "-", "-"]
        rows.append(row + [fmt_ms(median(s)), ratio(median(s), best)])
    table("Through the pty: key to screen (Down/Up, write to last byte; p50 against 1.3 x floor + 1 ms) and "
          "start-up to the entry form",
          ["N", "key p50", "key p95", "1.3xfloor+1", "p50/goal", "pinned 1", "goal", "p50/goal",
           "pinned 2", "goal", "p50/goal", "start-up", "start-up/floor"], rows)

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

    if CATALOG:
        rows = []
        for r in results:
            c = r["catalog"]
            row = [fmt_n(r["n"])]
            for without, with_ in ((r["handler"], r["handler_catalog"]),
                                   (r["handler_pinned_1"], r["handler_pinned_1_catalog"]),
                                   (median(r["key_ms_beside_catalog"]), median(c["key_ms"])),
                                   (median(r["startup_ms"]), median(c["startup_ms"]))):
                row += [fmt_ms(without), fmt_ms(with_), ratio(with_, without)]
            rows.append(row)
        table(f"With a catalogue of {CATALOG['products']:,} products loaded, beside the same without one "
              "(handler in process, key to screen p50 through the pty, the two in turns, and start-up)",
              ["N", "handler", "with", "ratio", "pinned 1", "with", "ratio", "key p50", "with", "ratio",
               "start-up", "with", "ratio"], rows)
        rows = []
        per_text = CATALOG["text_bytes"] / max(1, CATALOG["products"])
        for r in results:
            without, with_ = r["mem_private_dirty_kib"][0], r["catalog"]["mem_private_dirty_kib"][0]
            grown = (with_ - without) * 1024 / max(1, CATALOG["products"])
            rows.append([fmt_n(r["n"]), f"{int(without)}", f"{int(with_)}", f"{int(with_ - without)}",
                         f"{grown:.1f}", f"{64 + per_text:.1f}"])
        table(f"Private memory (Private_Dirty peak, KiB) with the catalogue against without; growth a product "
              f"against 64 bytes plus its text ({per_text:.1f} bytes on average)",
              ["N", "without", "with", "grown KiB", "bytes a product", "allowed"], rows)

    rows = []
    for r in results:
        s, e = r["sums"], r["exact"]
        rows.append([fmt_n(r["n"]), f"{e}", off_by(s.get("program"), e), off_by(s.get("shapelib"), e),
                     off_by(s.get("gdal"), e), off_by(s.get("dbfread"), e)])
    table("Order total against the generator's exact sum (integer cents)",
          ["N", "exact", "program", "shapelib", "GDAL", "dbfread"], rows)

    by_n = {r["n"]: r for r in results}
    goals = []
    for n in (1_000_000, 10_000_000):
        if n not in by_n:
            continue
        r = by_n[n]
        best, _ = floor_best(r)
        k = median(r["key_ms"])
        goals.append((f"{fmt_n(n)}: key to screen within 1.3x floor + 1 ms, all cores ({k:.2f} against "
                      f"{1.3 * best + 1:.2f})", k <= 1.3 * best + 1))
        k1, f1 = median(r["key_ms_pinned_1"]), median(r["floor_pinned_1"])
        goals.append((f"{fmt_n(n)}: key to screen within 1.3x floor + 1 ms, pinned to one core ({k1:.2f} against "
                      f"{1.3 * f1 + 1:.2f})", k1 <= 1.3 * f1 + 1))
    for r in results:
        if r["n"] < 1_000_000:
            continue
        best, _ = floor_best(r)
        h, h1, f1 = r["handler"], r["handler_pinned_1"], median(r["floor_pinned_1"])
        goals.append((f"{fmt_n(r['n'])}: handler call within 1.2x the best floor, all cores ({ratio(h, best)})",
                      h <= 1.2 * best))
        goals.append((f"{fmt_n(r['n'])}: handler call within 1.2x the 1-thread floor, pinned to one core "
                      f"({ratio(h1, f1)})", h1 <= 1.2 * f1))
    if 1_000_000 in by_n:
        r = by_n[1_000_000]
        fastest = min(median(r[k]) for k in ("shapelib", "gdal", "dbfread"))
        goals.append((f"1 M: handler call 40x faster than the fastest peer ({fastest / r['handler']:.1f}x)",
                      fastest >= 40 * r["handler"]))
    if 10_000 in by_n:
        k = median(by_n[10_000]["key_ms"])
        goals.append((f"10 k: key to screen under 2 ms ({k:.2f})", k < 2))
    worst_private = max(r["mem_private_dirty_kib"][0] for r in results)
    goals.append((f"private memory under 4 MiB at every N (Private_Dirty at most {int(worst_private)} KiB)",
                  worst_private < 4 * 1024))
    worst_anonymous = max(r["mem_anonymous_kib"][0] for r in results)
    goals.append((f"anonymous memory at most 2.6 MiB at every N, the export libraries left unloaded "
                  f"(Anonymous at most {int(worst_anonymous)} KiB)", worst_anonymous <= 2.6 * 1024))
    if 10_000_000 in by_n:
        r = by_n[10_000_000]
        goals.append(("10 M: order total exact to the cent (" + off_by(r["sums"].get("program"), r["exact"]) +
                      "; GDAL " + off_by(r["sums"].get("gdal"), r["exact"]) + ")",
                      off_by(r["sums"].get("program"), r["exact"]) == "exact"))
    if CATALOG:
        # "As they are": within the run-to-run noise of these figures, taken as 10 %.
        worst_handler = max(r["handler_catalog"] / r["handler"] for r in results)
        worst_key = max(median(r["catalog"]["key_ms"]) / median(r["key_ms_beside_catalog"]) for r in results)
        goals.append((f"with the catalogue: handler call within 1.1x of the figure without ({worst_handler:.2f}x "
                      "at worst)", worst_handler <= 1.1))
        goals.append((f"with the catalogue: key to screen within 1.1x of the figure without ({worst_key:.2f}x "
                      "at worst)", worst_key <= 1.1))
        allowed = 64 * CATALOG["products"] + CATALOG["text_bytes"]
        grown = max((r["catalog"]["mem_private_dirty_kib"][0] - r["mem_private_dirty_kib"][0]) * 1024
                    for r in results)
        goals.append((f"with the catalogue: private memory grows by at most 64 bytes a product plus the texts "
                      f"({grown / 1024:.0f} KiB at worst against {allowed / 1024:.0f} KiB)", grown <= allowed))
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
