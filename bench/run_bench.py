#!/usr/bin/env python3
"""Expansion benchmark: tessoc-expand against the Rust compiler's bare parse.

For each corpus size it generates one corpus (gen_corpus.py), then times on
that same file the median of several runs of
  - tessoc-expand --time-phases (whole process, and the phases it reports),
  - rustc in parse-only mode (RUSTC_BOOTSTRAP=1, -Z parse-crate-root-only),
and prints a Markdown table: time per item, our time over rustc's, peak
memory of each, and the phase split of ours.

    bench/run_bench.py --build build/release [--sizes 1000,10000,100000] [--runs 5] [--parse-output 10000]

Every macro of the corpus is expanded: exit status 1 when a run fails or
the expansion reports an error, a macro that fails included.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PHASES = ["lex", "walk", "cross", "parse", "shape", "generate", "print", "write"]

class Run:
    def __init__(self, wall, cpu, rss_kb, stderr, status):
        self.wall = wall
        self.cpu = cpu
        self.rss_mb = rss_kb / 1024.0
        self.stderr = stderr
        self.status = status


def run(cmd, env=None):
    """Runs cmd; wall time, peak resident memory of the child, stderr."""
    err = tempfile.TemporaryFile()
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    err.seek(0)
    text = err.read().decode("utf-8", "replace")
    return Run(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, text, os.waitstatus_to_exitcode(status))


def phases_of(stderr):
    found = {}
    for m in re.finditer(r"^phase (\S+) (-?[0-9.]+)$", stderr, re.M):
        found[m.group(1)] = float(m.group(2))
    return found


def median_runs(cmd, runs, env=None, first=None):
    """`first`, if given, replaces cmd for the first run."""
    results = []
    for i in range(runs):
        r = run(first if first and i == 0 else cmd, env)
        if r.status != 0:
            return None, r
        results.append(r)
    return results, None


def fmt_s(s):
    return "%.3f" % s if s < 10 else "%.1f" % s


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build directory holding host/tessoc-expand and the plug-ins")
    ap.add_argument("--sizes", default="1000,10000,100000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--rustc", default=shutil.which("rustc") or "rustc")
    ap.add_argument("--work", help="directory for the corpora (default: a temporary one)")
    ap.add_argument("--keep", action="store_true", help="keep the corpora")
    ap.add_argument("--parse-output", type=int, default=0, metavar="ITEMS",
                    help="also time rustc parsing our expanded output (the code the compiler goes on to read) for "
                         "corpora of up to ITEMS items; its memory grows with the output, some 30 times the input")
    args = ap.parse_args()

    expand = os.path.join(args.build, "host", "tessoc-expand")
    if not os.access(expand, os.X_OK):
        sys.exit("no tessoc-expand under %s" % args.build)
    work = args.work or tempfile.mkdtemp(prefix="tessoc-bench-")
    os.makedirs(work, exist_ok=True)
    sizes = [int(s) for s in args.sizes.split(",")]

    rustc_version = subprocess.run([args.rustc, "--version"], capture_output=True, text=True).stdout.strip()
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    rustc_cmd = [args.rustc, "-Z", "parse-crate-root-only", "--edition", "2021"]

    rows = []
    failed = False
    for n in sizes:
        corpus = os.path.join(work, "corpus_%d.rs" % n)
        subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py"), "--items", str(n), "--seed",
                        str(args.seed), "-o", corpus], check=True,
                       stderr=subprocess.DEVNULL)
        size_mb = os.path.getsize(corpus) / 1e6
        expanded = os.path.join(work, "expanded_%d.rs" % n)
        ours, bad = median_runs([expand, "--time-phases", corpus, "-o", os.devnull], args.runs,
                                first=[expand, "--time-phases", corpus, "-o", expanded])
        if bad:
            print("tessoc-expand failed on %d items (status %d):\n%s" % (n, bad.status, bad.stderr[-2000:]))
            failed = True
            continue
        theirs, bad = median_runs(rustc_cmd + [corpus], args.runs, env)
        if bad:
            print("rustc failed on %d items (status %d):\n%s" % (n, bad.status, bad.stderr[-2000:]))
            failed = True
            continue
        out_mb = os.path.getsize(expanded) / 1e6
        parse_out = None
        if n <= args.parse_output:
            parsed, bad = median_runs(rustc_cmd + [expanded], args.runs, env)
            if bad:
                print("rustc failed on our output for %d items (status %d):\n%s" % (n, bad.status, bad.stderr[-2000:]))
                failed = True
                continue
            parse_out = statistics.median(r.wall for r in parsed)
        os.remove(expanded)
        phases = [phases_of(r.stderr) for r in ours]
        if any(p not in ph for ph in phases for p in PHASES):
            print("tessoc-expand --time-phases did not report every phase:\n%s" % ours[0].stderr[-2000:])
            failed = True
            continue
        row = {
            "items": n,
            "mb": size_mb,
            "out_mb": out_mb,
            "parse_out": parse_out,
            "ours": statistics.median(r.wall for r in ours),
            "rustc": statistics.median(r.wall for r in theirs),
            "ours_cpu": statistics.median(r.cpu for r in ours),
            "rustc_cpu": statistics.median(r.cpu for r in theirs),
            "ours_rss": max(r.rss_mb for r in ours),
            "rustc_rss": max(r.rss_mb for r in theirs),
            "phases": {p: statistics.median(ph.get(p, 0.0) for ph in phases) for p in PHASES},
        }
        rows.append(row)
        print("%d items done: ours %.3f s, rustc %.3f s" % (n, row["ours"], row["rustc"]), file=sys.stderr)
        if not args.keep:
            os.remove(corpus)

    load = os.getloadavg()
    print("\n%s; median of %d runs; corpus seed %d; %d CPUs, load average %.1f at the end\n" % (
        rustc_version, args.runs, args.seed, os.cpu_count() or 0, load[0]))
    print("Wall-clock seconds of the whole process; CPU: user + system seconds, which a loaded machine")
    print("disturbs less.\n")
    print("| items | corpus MB | output MB | tessoc-expand s | rustc parse s | ratio | ours CPU s | rustc CPU s "
          "| CPU ratio | ours us/item | rustc us/item | ours CPU us/item | ours peak MB | rustc peak MB |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %d | %.1f | %.1f | %s | %s | %.1f | %s | %s | %.1f | %.0f | %.0f | %.0f | %.0f | %.0f |" % (
            r["items"], r["mb"], r["out_mb"], fmt_s(r["ours"]), fmt_s(r["rustc"]), r["ours"] / r["rustc"],
            fmt_s(r["ours_cpu"]), fmt_s(r["rustc_cpu"]), r["ours_cpu"] / max(r["rustc_cpu"], 1e-9),
            r["ours"] / r["items"] * 1e6, r["rustc"] / r["items"] * 1e6, r["ours_cpu"] / r["items"] * 1e6,
            r["ours_rss"], r["rustc_rss"]))
    if any(r["parse_out"] is not None for r in rows):
        print("\nrustc parsing our expanded output (what the compiler reads after expansion), seconds:\n")
        print("| items | output MB | rustc parse of output s | tessoc-expand over it |")
        print("|---:|---:|---:|---:|")
        for r in rows:
            if r["parse_out"] is not None:
                print("| %d | %.1f | %s | %.2f |" % (r["items"], r["out_mb"], fmt_s(r["parse_out"]),
                                                    r["ours"] / r["parse_out"]))
    print("\nPhases of tessoc-expand, seconds (cross: encoding and decoding on both sides of the plug-in "
          "interface; walk: the host's search for invocations outside the calls):\n")
    print("| items | " + " | ".join(PHASES) + " |")
    print("|---:|" + "---:|" * len(PHASES))
    for r in rows:
        print("| %d | " % r["items"] + " | ".join(fmt_s(r["phases"][p]) for p in PHASES) + " |")
    if len(rows) > 1:
        for key, what in (("ours", "wall"), ("ours_cpu", "CPU")):
            per_item = [r[key] / r["items"] for r in rows]
            print("\n%s time per item, largest over smallest size: %.2f (largest over smallest value: %.2f)" % (
                what, per_item[-1] / per_item[0], max(per_item) / min(per_item)))
    if not args.work and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
