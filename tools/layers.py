#!/usr/bin/env python3
"""Checks that the kernel's folders build on each other in README.md's order.

Reads the order of README.md's folder table (lowest first), then every
`#include "kernel/..."` of the kernel's non-test files. An include from a folder
to one listed after it is an upward include: each must be named in
tools/layers_allow.txt with the hook it serves, or the check fails. The check
also finds the largest set of units (a .cpp with its .h) that reach each other
through includes and fails when it is larger than the allow-list's `max-cycle`.

    tools/layers.py            report and check (exit 1 on a failure)
    tools/layers.py --cycle    also print the units of the largest cycle
    tools/layers.py --edges    also print every folder-to-folder edge
    tools/layers.py --prune    drop the allow-list's entries that are no longer needed
"""

import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"(kernel/[^"]+)"', re.M)


def is_test_file(path):
    name = os.path.basename(path)
    return (name.endswith(('_test.cpp', '_test.h')) or 'fixture' in name
            or '/testdata/' in path)


def folder_order():
    order = []
    with open(os.path.join(ROOT, 'README.md'), encoding='utf-8') as f:
        for line in f:
            m = re.match(r'^\| `kernel/([a-z0-9_]+)/`', line)
            if m:
                order.append(m.group(1))
    return order


def read_allow():
    allowed, max_cycle = {}, None
    path = os.path.join(ROOT, 'tools', 'layers_allow.txt')
    with open(path, encoding='utf-8') as f:
        for raw in f:
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            m = re.match(r'^max-cycle\s+(\d+)$', line)
            if m:
                max_cycle = int(m.group(1))
                continue
            m = re.match(r'^(\S+)\s*->\s*(\S+)\s*:\s*(\S.*)$', line)
            if not m:
                sys.exit('layers_allow.txt: cannot read "%s"' % raw.rstrip())
            allowed[(m.group(1), m.group(2))] = m.group(3)
    return allowed, max_cycle


def prune_allow(stale):
    path = os.path.join(ROOT, 'tools', 'layers_allow.txt')
    with open(path, encoding='utf-8') as f:
        lines = f.readlines()
    keep = []
    for raw in lines:
        m = re.match(r'^(\S+)\s*->\s*(\S+)\s*:', raw.split('#', 1)[0].strip())
        if m and (m.group(1), m.group(2)) in stale:
            continue
        keep.append(raw)
    with open(path, 'w', encoding='utf-8') as f:
        f.writelines(keep)


def kernel_files():
    out = {}
    base = os.path.join(ROOT, 'kernel')
    for d, _, names in os.walk(base):
        for n in sorted(names):
            if not n.endswith(('.cpp', '.h')):
                continue
            rel = os.path.relpath(os.path.join(d, n), ROOT)
            if is_test_file(rel):
                continue
            with open(os.path.join(ROOT, rel), encoding='utf-8', errors='replace') as f:
                out[rel] = INCLUDE.findall(f.read())
    return out


def folder(path):
    return path.split('/')[1]


def unit(path):
    return re.sub(r'\.(cpp|h)$', '', path)


def largest_cycle(files):
    graph = collections.defaultdict(set)
    for path, incs in files.items():
        u = unit(path)
        graph[u]
        for i in incs:
            if unit(i) != u:
                graph[u].add(unit(i))
    # Tarjan's strongly connected components, without recursion.
    index, low, on, stack, best, counter = {}, {}, set(), [], [], [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in graph:
                    continue
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(graph[w]))))
                    advanced = True
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                if len(comp) > len(best):
                    best = comp
    return sorted(best), len(graph)


def main():
    args = set(sys.argv[1:])
    order = folder_order()
    rank = {f: i for i, f in enumerate(order)}
    allowed, max_cycle = read_allow()
    files = kernel_files()
    failures = []

    present = sorted({folder(p) for p in files})
    for f in present:
        if f not in rank:
            failures.append('kernel/%s/ is not in README.md\'s folder table' % f)

    edges = collections.Counter()
    upward = collections.Counter()
    used_allow = set()
    for path, incs in sorted(files.items()):
        a = folder(path)
        for inc in incs:
            b = folder(inc)
            if a == b or a not in rank or b not in rank:
                continue
            edges[(a, b)] += 1
            if rank[b] > rank[a]:
                upward[(a, b)] += 1
                if (path, inc) in allowed:
                    used_allow.add((path, inc))
                else:
                    failures.append('upward include: %s -> %s' % (path, inc))
    stale = sorted(set(allowed) - used_allow)
    if '--prune' in args and stale:
        prune_allow(set(stale))
        stale = []
    for key in stale:
        failures.append('allow-list entry no longer needed: %s -> %s' % key)

    cycle, units = largest_cycle(files)
    print('folders, lowest first: %s' % ' '.join(order))
    print('upward folder edges: %d (%d includes)' % (len(upward), sum(upward.values())))
    for (a, b), n in sorted(upward.items()):
        print('  %s -> %s (%d)' % (a, b, n))
    print('largest cycle of units: %d of %d' % (len(cycle), units))
    if '--cycle' in args:
        for u in cycle:
            print('  ' + u)
    if '--edges' in args:
        for (a, b), n in sorted(edges.items()):
            print('  edge %s -> %s (%d)' % (a, b, n))
    if max_cycle is not None and len(cycle) > max_cycle:
        failures.append('largest cycle of units has %d units; the allow-list allows %d'
                        % (len(cycle), max_cycle))
    for f in failures:
        print('FAIL ' + f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
