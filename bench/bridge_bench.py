#!/usr/bin/env python3
"""The plug-ins inside the compiler: rustc's macro expansion (`expand_crate`
of -Z time-passes) on generated corpora, the macros through the bridge, and
the bridge's own share of it split three ways (converting the input, the
plug-in call, building the output stream; TESSOC_BRIDGE_TIMES).

    bridge_bench.py --build build/release [--sizes 1000,10000] [--runs 3]

BUILD must hold the bridge built by `ctest -R bridge/build` (or
bridge/tests/build.sh BUILD) and the stub crates (ctest -R compile-check/stubs).
Two corpora per size: every item deriving Encodable and HashStable
(gen_corpus.py --only), and the mixed corpus of run_bench.py.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


BRIDGE_LINE = re.compile(r"tessoc-bridge: calls +(\d+) input +(\S+) call +(\S+) output +(\S+) "
                         r"plugin-decode +(\S+) plugin-macro +(\S+) plugin-encode +(\S+)")


def run_rustc(args, corpus, lib_dir, stubs, times_file):
    externs = []
    for f in sorted(os.listdir(stubs)):
        name, ext = os.path.splitext(f)
        if ext in (".rlib", ".so") and name.startswith("lib"):
            externs += ["--extern", "%s=%s" % (name[3:], os.path.join(stubs, f))]
    for crate in ("tessoc_macros", "tessoc_index_macros", "tessoc_type_ir_macros"):
        externs += ["--extern", "%s=%s" % (crate, os.path.join(lib_dir, "lib%s.so" % crate))]
    cmd = [args.rustc, "--edition", "2021", "--crate-type", "lib", "-Z", "time-passes", "-Z", "unpretty=expanded",
           "-L", stubs, "-o", os.devnull, corpus] + externs
    env = dict(os.environ, RUSTC_BOOTSTRAP="1", TESSOC_BRIDGE_TIMES=times_file)
    # Stopped once the expansion is timed: what follows (resolving the
    # generated code against the stubs) is not measured here and, with the
    # corpus's unresolved names, slow.
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    expand = None
    tail = []
    for line in p.stderr:
        tail = (tail + [line])[-20:]
        m = re.match(r"time:\s+([\d.]+);.*\sexpand_crate$", line.rstrip())
        if m:
            expand = float(m.group(1))
            p.kill()
            break
    p.wait()
    if expand is None:
        sys.exit("no expand_crate time from rustc:\n" + "".join(tail))
    # One file per proc-macro crate; the calls of all of them add up.
    totals = [0.0] * 7
    d, base = os.path.split(times_file)
    for f in os.listdir(d):
        if f.startswith(base + "."):
            with open(os.path.join(d, f)) as fh:
                m = BRIDGE_LINE.match(fh.read())
            if not m:
                sys.exit("no bridge times in %s" % f)
            totals = [a + float(b) for a, b in zip(totals, m.groups())]
            os.remove(os.path.join(d, f))
    return expand, totals


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="CMake build directory with the bridge and the stubs built")
    ap.add_argument("--sizes", default="1000,10000")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--rustc", default="rustc")
    ap.add_argument("--lib-dir", help="the bridge's libraries (default: BUILD/bridge/cargo/release)")
    ap.add_argument("--work", help="directory for the corpora (default: a temporary one)")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    lib_dir = args.lib_dir or os.path.join(build, "bridge", "cargo", "release")
    stubs = os.path.join(build, "tests", "compile", "stubs")
    for need in (os.path.join(lib_dir, "libtessoc_macros.so"), os.path.join(stubs, "libtessoc_span.rlib")):
        if not os.path.exists(need):
            sys.exit("missing %s: run ctest -R 'bridge/build|compile-check/stubs' in %s first" % (need, build))
    work = args.work or tempfile.mkdtemp(prefix="bridge_bench_")
    os.makedirs(work, exist_ok=True)

    print("| corpus | items | calls | expand_crate s | input s | call s | output s | bridge share | "
          "compiler's own s | expand us/item | bridge us/call |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size in [int(s) for s in args.sizes.split(",")]:
        for kind, extra in (("Encodable+HashStable", ["--only", "Encodable,HashStable"]), ("mixed", [])):
            body = os.path.join(work, "body.rs")
            subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py"), "--items", str(size), "--seed",
                            str(args.seed), "-o", body] + extra, check=True, stderr=subprocess.DEVNULL)
            corpus = os.path.join(work, "corpus_%s_%d.rs" % ("derives" if extra else "mixed", size))
            os.replace(body, corpus)
            times_file = os.path.join(work, "bridge_times")
            runs = [run_rustc(args, corpus, lib_dir, stubs, times_file) for _ in range(args.runs)]
            expand = statistics.median(r[0] for r in runs)
            parts = [statistics.median(r[1][k] for r in runs) for k in range(1, 4)]
            calls = int(runs[0][1][0])
            share = sum(parts)
            print("| %s | %d | %d | %.3f | %.3f | %.3f | %.3f | %.0f%% | %.3f | %.0f | %.1f |" % (
                kind, size, calls, expand, parts[0], parts[1], parts[2], 100 * share / expand, expand - share,
                1e6 * expand / size, 1e6 * share / calls))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
