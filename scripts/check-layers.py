#!/usr/bin/env python3
"""Checks the engine's layering against every include line under src/.

A file may include headers of its own layer and of the layers its layer
uses (directly or through the layers below). The layers, their files and
what each uses come from the build folder's layers.txt, which CMake writes
from cmake/Layers.cmake. Includes that still reach upwards are listed in
scripts/layer-exceptions.txt; any other crossing fails the check.

  check-layers.py [--build DIR] [--update] [--report]
    --build DIR  a configured build folder (default build; configured here
                 when it has no layers.txt)
    --update     rewrite the exceptions file with today's crossings
    --report     also print the crossings per pair of layers and the
                 largest cycle of units (a header and its source)
"""
import argparse
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
EXCEPTIONS = os.path.join(ROOT, "scripts", "layer-exceptions.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_layers(build):
    path = os.path.join(build, "layers.txt")
    if not os.path.exists(path):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja"],
                       check=True, stdout=subprocess.DEVNULL)
    order, uses, layer_of = [], {}, {}
    current = None
    with open(path) as f:
        for line in f:
            if line.startswith("layer "):
                words = line.split()
                current = words[1]
                order.append(current)
                uses[current] = words[2:]
            elif line.strip():
                layer_of[line.strip()] = current
    # What each layer may reach: the layers it uses and everything below them.
    reach = {}
    for name in order:
        seen = {name}
        todo = list(uses[name])
        while todo:
            u = todo.pop()
            if u not in seen:
                seen.add(u)
                todo.extend(uses.get(u, []))
        reach[name] = seen
    return order, reach, layer_of


def includes(layer_of):
    """Yields (file, included file) for every include of one of our files."""
    for path in sorted(layer_of):
        with open(os.path.join(SRC, path), errors="replace") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            for cand in (name, os.path.normpath(os.path.join(os.path.dirname(path), name))):
                if cand in layer_of:
                    yield path, cand
                    break


def unit(path):
    return os.path.splitext(path)[0]


def largest_unit_cycle(edges):
    """Tarjan's strongly connected components over units; the largest one."""
    graph = collections.defaultdict(set)
    for a, b in edges:
        if unit(a) != unit(b):
            graph[unit(a)].add(unit(b))
    index, low, stack, on, best = {}, {}, [], set(), []
    counter = [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > len(best):
                best[:] = comp
    for v in list(graph):
        if v not in index:
            visit(v)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--update", action="store_true")
    ap.add_argument("--report", action="store_true")
    args = ap.parse_args()

    order, reach, layer_of = read_layers(args.build)
    edges = list(includes(layer_of))
    crossing = sorted({f"{a} -> {b}" for a, b in edges if layer_of[b] not in reach[layer_of[a]]})

    if args.update:
        with open(EXCEPTIONS, "w") as f:
            f.write("# Includes that still reach a layer their own layer does not use\n"
                    "# (scripts/check-layers.py). Mend them; never add to this list.\n")
            f.writelines(line + "\n" for line in crossing)
        print(f"layers: {len(crossing)} crossings written to {os.path.relpath(EXCEPTIONS, ROOT)}")
        return 0

    allowed = set()
    if os.path.exists(EXCEPTIONS):
        with open(EXCEPTIONS) as f:
            allowed = {l.strip() for l in f if l.strip() and not l.startswith("#")}
    new = [c for c in crossing if c not in allowed]
    gone = sorted(allowed - set(crossing))

    if args.report:
        pairs = collections.Counter()
        for c in crossing:
            a, b = c.split(" -> ")
            pairs[(layer_of[a], layer_of[b])] += 1
        for (a, b), n in sorted(pairs.items(), key=lambda x: -x[1]):
            print(f"  {a} -> {b}: {n}")
        cycle = largest_unit_cycle(edges)
        folders = sorted({u.split("/")[0] for u in cycle})
        print(f"layers: largest cycle of units: {len(cycle)} units in {', '.join(folders) or 'none'}")

    for c in new:
        a, b = c.split(" -> ")
        print(f"layers: src/{a} ({layer_of[a]}) includes src/{b} ({layer_of[b]}), a layer it does not use")
    if gone:
        print(f"layers: {len(gone)} listed exceptions no longer occur; "
              "remove them from scripts/layer-exceptions.txt:")
        for c in gone:
            print(f"  {c}")
    print(f"layers: {len(order)} layers, {len(edges)} includes, "
          f"{len(crossing)} listed exceptions reaching upwards, {len(new)} new")
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
