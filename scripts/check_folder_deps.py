#!/usr/bin/env python3
"""Checks that the include graph between source folders has no cycle.

Every `#include "X.h"` of a file in folder A that names a header kept in another folder B
is an edge A -> B. A cycle (A -> B -> ... -> A) fails the check and is printed with one
include that makes each of its edges.

Usage: check_folder_deps.py [SRC_DIR] [--graph]
  --graph  also prints every edge between folders.
Exit code: 0 without cycles, 1 with cycles, 2 on wrong usage.
"""

import os
import re
import sys

# Edges that still close a cycle and are being taken apart. Each one is left out of the
# check and printed on every run. Empty this list once the edge is gone.
KNOWN_CYCLE_EXCEPTIONS = []

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def source_files(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(root, name)
                folder = os.path.relpath(root, src).replace(os.sep, "/")
                yield folder, path


def build_graph(src):
    """Returns {folder: {other_folder: "file: #include line"}}."""
    files = list(source_files(src))
    holders = {}  # header file name -> folders that hold one of that name
    for folder, path in files:
        holders.setdefault(os.path.basename(path), set()).add(folder)
    graph = {folder: {} for folder, _ in files}
    for folder, path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE_RE.findall(text):
            # A path such as "sub/X.h" is relative to the including folder first.
            local = os.path.normpath(os.path.join(os.path.dirname(path), included))
            if os.path.isfile(local):
                target = os.path.relpath(os.path.dirname(local), src).replace(os.sep, "/")
                targets = {target}
            else:
                targets = holders.get(os.path.basename(included), set())
            if folder in targets:
                continue  # the folder's own header wins, as with the compiler's search
            for target in sorted(targets):
                where = "%s: #include \"%s\"" % (os.path.relpath(path, src), included)
                graph[folder].setdefault(target, where)
    return graph


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; returns the components with more than one folder."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in graph:
                    continue
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def one_cycle(graph, component):
    """A shortest cycle through the first folder of a component, as a list of folders."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(graph[node]):
            if nxt == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if nxt in members and nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return component + [start]


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    flags = [a for a in argv[1:] if a.startswith("--")]
    if len(args) > 1 or any(f != "--graph" for f in flags):
        print(__doc__, file=sys.stderr)
        return 2
    src = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "src")
    if not os.path.isdir(src):
        print("check_folder_deps: no folder %s" % src, file=sys.stderr)
        return 2

    graph = build_graph(src)
    if "--graph" in flags:
        for folder in sorted(graph):
            for target in sorted(graph[folder]):
                print("%s -> %s   (%s)" % (folder, target, graph[folder][target]))

    for a, b in KNOWN_CYCLE_EXCEPTIONS:
        if b in graph.get(a, {}):
            print("known exception, still present: %s -> %s   (%s)" % (a, b, graph[a][b]))
            del graph[a][b]
        else:
            print("known exception no longer needed, remove it from KNOWN_CYCLE_EXCEPTIONS: "
                  "%s -> %s" % (a, b))

    components = strongly_connected(graph)
    if not components:
        print("no cycle between %d folders" % len(graph))
        return 0
    for component in components:
        cycle = one_cycle(graph, component)
        print("cycle between folders: %s" % " -> ".join(cycle), file=sys.stderr)
        if len(component) > len(cycle) - 1:
            print("    (folders tied together: %s)" % ", ".join(component), file=sys.stderr)
        for a, b in zip(cycle, cycle[1:]):
            print("    %s -> %s   (%s)" % (a, b, graph[a][b]), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
