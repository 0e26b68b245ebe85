#!/usr/bin/env python3
"""Writes the linker script that places what a console start runs and writes side by side.

A start of kvdhost touches a few hundred routines and a few dozen variables spread over
the whole library; every page it reaches costs a page fault. This tool runs one start
under valgrind's lackey (every instruction fetch, load and store), maps the addresses
inside libKVDLibShared to its symbols, and writes the script: one output section for the
routines and one for the zero-filled variables, in the order of their first use, the
small variables first between two marks that the library maps in one call as it loads.

The optimised build runs it as a step of its own (CMakeLists.txt): a probe link of the
library without the script and a host on it are traced, and the library's own link reads
the script written. When the trace cannot be made (no valgrind, a failed start) it writes
a script that places nothing: the library then links as it would without one, only its
start is slower. A name gone from the library matches nothing either.

    python3 tools/startup_layout.py <kvdhost on the probe library> <script to write>
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

RUN_ARGS = ["--new", "--cmd", "SET A=1"]


def lib_base(debug_prefix):
    for path in glob.glob(debug_prefix + "*"):
        lines = open(path, errors="replace").read().splitlines()
        for i, line in enumerate(lines):
            if "KVDLibShared" in line and "generating link map" in line:
                m = re.search(r"base: 0x([0-9a-f]+)\s+size: 0x([0-9a-f]+)", lines[i + 1])
                if m:
                    return int(m.group(1), 16), int(m.group(2), 16)
    raise RuntimeError("the loader did not report libKVDLibShared")


def lib_path(host):
    out = subprocess.run(["ldd", host], capture_output=True, text=True, check=True).stdout
    m = re.search(r"libKVDLibShared\S*\s+=>\s+(\S+)", out)
    if not m:
        raise RuntimeError("%s does not load libKVDLibShared" % host)
    return os.path.realpath(m.group(1))


def symbols(lib):
    out = subprocess.run(["nm", "-S", "--defined-only", lib], capture_output=True,
                         text=True, check=True).stdout
    syms = []
    for line in out.splitlines():
        p = line.split()
        if len(p) == 4 and p[2] in "tTbBwW":
            syms.append((int(p[0], 16), int(p[1], 16), p[2], p[3]))
    syms.sort()
    return syms


def touched(trace, base, size, syms):
    """Symbols of the library in the order of their first use: (kind, name)."""
    import bisect
    starts = [s[0] for s in syms]
    seen = set()
    order = []
    pat = re.compile(r"^\s*([ILSM])\s+([0-9a-f]+),")
    for line in open(trace, errors="replace"):
        m = pat.match(line)
        if not m:
            continue
        off = int(m.group(2), 16) - base
        if off < 0 or off >= size:
            continue
        i = bisect.bisect_right(starts, off) - 1
        if i < 0:
            continue
        start, length, kind, name = syms[i]
        if off >= start + max(length, 1) or name in seen:
            continue
        seen.add(name)
        order.append((kind.lower(), name))
    return order


def section_patterns(kind, name):
    stem = name.split(".")[0]
    if kind == "b":
        return [".bss." + stem, ".bss." + stem + ".*"]
    if ".cold" in name:
        return [".text.unlikely." + stem, ".text.unlikely." + stem + ".*"]
    return [".text." + stem, ".text." + stem + ".*"]


def trace_start(host):
    """The library's symbols a start touches, in the order of their first use, and
    the sizes of all its symbols."""
    lib = lib_path(host)
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(tmp, "ld"))
        trace = os.path.join(tmp, "trace")
        subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-file=" + trace,
                        host] + RUN_ARGS, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, cwd=tmp, check=True)
        base, size = lib_base(os.path.join(tmp, "ld"))
        syms = symbols(lib)
        return touched(trace, base, size, syms), {s[3]: s[1] for s in syms}


def write_script(target, order, sizes):
    # Large work areas go after the small variables: one touched at one end
    # would otherwise push the ones after it onto pages of their own.
    text, bss, large_bss = [], [], []
    for kind, name in order:
        if name.startswith(("_init", "_fini", "_GLOBAL__sub_I", "__cpu_indicator_init")):
            continue
        pats = section_patterns(kind, name)
        if kind != "b":
            dest = text
        else:
            dest = large_bss if sizes.get(name, 0) >= 4096 else bss
        for p in pats:
            if p not in dest:
                dest.append(p)
    partial = target + ".tmp"
    with open(partial, "w") as out:
        out.write("/* Written by tools/startup_layout.py: the routines and zero-filled variables\n"
                  "   that a console start uses, gathered in the order of their first use so\n"
                  "   that the start touches few pages of the library. */\n")
        out.write("SECTIONS\n{\n  .text.kvdstart :\n  {\n    *(.text.startup .text.startup.*)\n")
        # The compiler's own start and end code of a shared library
        # (frame_dummy, __do_global_dtors_aux) and the flag it sets at exit.
        out.write("    *crtbeginS.o(.text .text.*)\n")
        for p in text:
            out.write("    *(%s)\n" % p)
        out.write("  }\n}\nINSERT BEFORE .text;\n\nSECTIONS\n{\n  .bss.kvdstart :\n  {\n")
        # The small variables lie between two marks: the library maps their
        # few pages in one call as it loads (api/library_start.cpp).
        out.write("    PROVIDE_HIDDEN(kvd_start_vars_begin = .);\n")
        out.write("    *crtbeginS.o(.bss .bss.*)\n")
        for p in bss:
            out.write("    *(%s)\n" % p)
        out.write("    PROVIDE_HIDDEN(kvd_start_vars_end = .);\n")
        for p in large_bss:
            out.write("    *(%s)\n" % p)
        out.write("  }\n}\nINSERT BEFORE .bss;\n")
    os.replace(partial, target)
    return len(text) // 2, len(bss) // 2


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    host, target = sys.argv[1], sys.argv[2]
    try:
        order, sizes = trace_start(host)
    except (OSError, RuntimeError, subprocess.CalledProcessError) as e:
        print("startup_layout: no trace of a start (%s); the library links without a layout" % e)
        order, sizes = [], {}
    routines, variables = write_script(target, order, sizes)
    print("%s: %d routines, %d variables" % (target, routines, variables))


if __name__ == "__main__":
    main()
