#!/usr/bin/env python3
"""Checks the engine's layering against every include line under src/.

Each layer is one folder under src/, named as the layer without "engine_"
(engine_core: src/core); a file's folder is its layer. A file may include
headers of its own folder and of the folders of the layers its layer uses
(directly or through the layers below); any other include fails the check.
The layers and what each uses come from the build folder's layers.txt, which
CMake writes from cmake/Layers.cmake.

  check-layers.py [--build DIR] [--report]
    --build DIR  a configured build folder (default build; configured here
                 when it has no layers.txt)
    --report     also print the largest cycle of units (a header and its
                 source) and the includes per pair of layers
"""
import argparse
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_layers(build):
    path = os.path.join(build, "layers.txt")
    if not os.path.exists(path):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja"],
                       check=True, stdout=subprocess.DEVNULL)
    order, uses, layer_of = [], {}, {}
    with open(path) as f:
        for line in f:
            if line.startswith("layer "):
                words = line.split()
                order.append(words[1])
                uses[words[1]] = words[2:]
            elif line.strip():
                # The folder is the layer.
                name = line.strip()
                layer_of[name] = "engine_" + name.split("/")[0]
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


def folder(layer):
    return layer[len("engine_"):] if layer.startswith("engine_") else layer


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
    ap.add_argument("--report", action="store_true")
    args = ap.parse_args()

    order, reach, layer_of = read_layers(args.build)
    bad = []
    edges = list(includes(layer_of))
    for a, b in edges:
        if layer_of[b] not in reach[layer_of[a]]:
            bad.append(f"layers: src/{a} ({folder(layer_of[a])}) includes src/{b} "
                       f"({folder(layer_of[b])}), a folder above it or beside it")

    if args.report:
        pairs = collections.Counter((folder(layer_of[a]), folder(layer_of[b])) for a, b in edges)
        for (a, b), n in sorted(pairs.items(), key=lambda x: -x[1]):
            if a != b:
                print(f"  {a} -> {b}: {n}")
        cycle = largest_unit_cycle(edges)
        folders = sorted({"/".join(u.split("/")[:2]) for u in cycle})
        print(f"layers: largest cycle of units: {len(cycle)} units in {', '.join(folders) or 'none'}")

    for line in bad:
        print(line)
    print(f"layers: {len(order)} layers, {len(edges)} includes, {len(bad)} reaching outside what a layer uses")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
