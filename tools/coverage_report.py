#!/usr/bin/env python3
"""Routines no test executes, from the counters of a coverage build.

Run after the tests of a build configured with KVD_COVERAGE (make coverage does
both). Reads every .gcda of the build folder through gcov's JSON format, keeps
the functions of kernel/, api/ and modules/ (not the tests and fixtures), and
writes one line for each function that never ran:

    folder<TAB>file:start-end<TAB>executable lines<TAB>name

grouped by folder in the order the kernel builds, each folder headed by its
count. Template instantiations at one start line are one function; a lambda or
local class inside an unexecuted function is folded into it. A second file
gives each folder's line and function figures as gcovr counts them.

usage: coverage_report.py SOURCE_DIR BUILD_DIR OUT_LIST OUT_FIGURES
"""
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOTS = ("kernel/", "api/", "modules/")
SKIP = re.compile(r"_(test|fixture)\.cpp$")


def kernel_folder_order(src):
    """The kernel folders in the order of README.md's table (lowest first)."""
    order = []
    for line in open(os.path.join(src, "README.md"), encoding="utf-8"):
        m = re.match(r"\|\s*`(kernel/[a-z0-9_]+)/`\s*\|", line)
        if m:
            order.append(m.group(1))
    return order


def folder_of(rel):
    parts = rel.split("/")
    if parts[0] == "api":
        return "api"
    return "/".join(parts[:2])


def relative(path, cwd, src):
    full = path if os.path.isabs(path) else os.path.join(cwd, path)
    full = os.path.realpath(full)
    if not full.startswith(src + os.sep):
        return None
    rel = full[len(src) + 1:]
    if not rel.startswith(ROOTS) or SKIP.search(rel):
        return None
    return rel


def gcov_records(build, src):
    """Yields (file, functions, lines) of every source file the counters name."""
    gcdas = []
    for d, _, files in os.walk(build):
        gcdas += [os.path.join(d, f) for f in files if f.endswith(".gcda")]
    gcdas.sort()
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(0, len(gcdas), 200):
            batch = gcdas[i:i + 200]
            # gcov writes one .gcov.json.gz per counter file into its working folder.
            subprocess.run(["gcov", "-j", "-m"] + batch, cwd=tmp, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for f in os.listdir(tmp):
                p = os.path.join(tmp, f)
                with gzip.open(p, "rt", encoding="utf-8") as fh:
                    doc = json.load(fh)
                os.remove(p)
                cwd = doc.get("current_working_directory", build)
                for rec in doc.get("files", []):
                    rel = relative(rec["file"], cwd, src)
                    if rel:
                        yield rel, rec.get("functions", []), rec.get("lines", [])


def unexecuted(build, src):
    funcs = {}   # (file, start) -> [end, executed, name]
    lines = {}   # file -> {line: executed}
    for rel, fns, lns in gcov_records(build, src):
        for fn in fns:
            key = (rel, fn["start_line"])
            name = fn.get("demangled_name") or fn["name"]
            ran = fn.get("execution_count", 0) > 0
            cur = funcs.get(key)
            if cur is None:
                funcs[key] = [fn["end_line"], ran, name]
            else:
                cur[0] = max(cur[0], fn["end_line"])
                cur[1] = cur[1] or ran
                cur[2] = min(cur[2], name)
        fl = lines.setdefault(rel, {})
        for ln in lns:
            n = ln["line_number"]
            fl[n] = fl.get(n, False) or ln.get("count", 0) > 0
    never = [(f, s, v[0], v[2]) for (f, s), v in funcs.items() if not v[1]]
    # A lambda or local class inside an unexecuted function is part of it.
    kept = []
    for f, s, e, name in never:
        inside = any(f2 == f and s2 <= s and e <= e2 and (s2, e2) != (s, e)
                     for f2, s2, e2, _ in never)
        if not inside:
            kept.append((f, s, e, name))
    out = []
    for f, s, e, name in kept:
        count = sum(1 for n in lines.get(f, {}) if s <= n <= e)
        out.append((folder_of(f), f, s, e, count, name))
    return out, funcs, lines


def gcovr_figures(build, src):
    """Line and function figures of each folder, as gcovr counts them."""
    gcovr = shutil.which("gcovr")
    if not gcovr:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        summary = os.path.join(tmp, "summary.json")
        cmd = [gcovr, "-r", src, "--object-directory", build, "--json-summary", summary,
               "--exclude", r".*_(test|fixture)\.cpp$"]
        for r in ROOTS:
            cmd += ["--filter", re.escape(os.path.join(src, r))]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(summary, encoding="utf-8") as fh:
            doc = json.load(fh)
    figs = {}
    for rec in doc.get("files", []):
        rel = rec["filename"]
        if os.path.isabs(rel):
            rel = os.path.relpath(rel, src)
        if not rel.startswith(ROOTS) or SKIP.search(rel):
            continue
        f = figs.setdefault(folder_of(rel), [0, 0, 0, 0])
        f[0] += rec.get("line_covered", 0)
        f[1] += rec.get("line_total", 0)
        f[2] += rec.get("function_covered", 0)
        f[3] += rec.get("function_total", 0)
    return figs


def pct(a, b):
    return 100.0 * a / b if b else 100.0


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    src = os.path.realpath(sys.argv[1])
    build = os.path.realpath(sys.argv[2])
    rows, funcs, lines = unexecuted(build, src)
    if not funcs:
        sys.exit("coverage_report: no coverage counters under %s (run the tests of a KVD_COVERAGE build)" % build)
    order = kernel_folder_order(src)
    folders = sorted({r[0] for r in rows} | {folder_of(f) for f, _ in funcs},
                     key=lambda d: (order.index(d) if d in order else len(order), d))
    commit = subprocess.run(["git", "-C", src, "rev-parse", "--short=8", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "unknown"
    kfun = [v for (f, _), v in funcs.items() if f.startswith("kernel/")]
    kline = [ran for f, fl in lines.items() if f.startswith("kernel/") for ran in fl.values()]
    knever = sum(1 for v in kfun if not v[1])
    with open(sys.argv[3], "w", encoding="utf-8") as out:
        out.write("# Made from the tree at commit %s: kernel lines %.1f%% and functions %.1f%% executed "
                  "(%d of %d kernel functions never).\n" % (
                      commit, pct(sum(kline), len(kline)), pct(len(kfun) - knever, len(kfun)),
                      knever, len(kfun)))
        out.write("# Functions of kernel/, api/ and modules/ that no test executes (gcc --coverage, -O0, "
                  "whole ctest run).\n")
        out.write("# One line a function: folder<TAB>file:start-end<TAB>executable lines<TAB>name\n")
        out.write("# Template instantiations at one start line are one function; a lambda or local class "
                  "inside an\n# unexecuted function is folded into it.\n")
        for d in folders:
            mine = sorted((r for r in rows if r[0] == d), key=lambda r: (r[1], r[2]))
            out.write("\n## %s: %d unexecuted functions, %d executable lines\n" % (
                d, len(mine), sum(r[4] for r in mine)))
            for _, f, s, e, count, name in mine:
                out.write("%s\t%s:%d-%d\t%d\t%s\n" % (d, f, s, e, count, name))
    figs = gcovr_figures(build, src)
    with open(sys.argv[4], "w", encoding="utf-8") as out:
        out.write("# Lines and functions executed by the tests, per folder (gcovr)\n")
        out.write("%-24s %9s %9s %7s %9s %9s %7s\n" % ("folder", "lines", "of", "%", "functions", "of", "%"))
        if figs is None:
            out.write("(gcovr is not installed: run scripts/setup)\n")
        else:
            total = [0, 0, 0, 0]
            for d in folders:
                f = figs.get(d, [0, 0, 0, 0])
                total = [a + b for a, b in zip(total, f)]
                out.write("%-24s %9d %9d %6.1f%% %9d %9d %6.1f%%\n" % (
                    d, f[0], f[1], pct(f[0], f[1]), f[2], f[3], pct(f[2], f[3])))
            k = [sum(figs.get(d, [0, 0, 0, 0])[i] for d in folders if d.startswith("kernel/"))
                 for i in range(4)]
            out.write("%-24s %9d %9d %6.1f%% %9d %9d %6.1f%%\n" % (
                "kernel (all folders)", k[0], k[1], pct(k[0], k[1]), k[2], k[3], pct(k[2], k[3])))
            out.write("%-24s %9d %9d %6.1f%% %9d %9d %6.1f%%\n" % (
                "all", total[0], total[1], pct(total[0], total[1]), total[2], total[3],
                pct(total[2], total[3])))
    print(open(sys.argv[4], encoding="utf-8").read(), end="")
    print("unexecuted routines: %s" % sys.argv[3])


if __name__ == "__main__":
    main()
