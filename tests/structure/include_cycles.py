#!/usr/bin/env python3
"""Fails when the product's sources include each other in a circle.

Two levels are checked: the folders (a file of one folder including a header of another gives
an edge between them; the engine's subfolders, download/http and the like, count as folders of
their own) and the units (a header and its source file are one unit, so a source
that includes a header whose own source includes the first one's header is a circle too).
Includes that name no file of the product (system headers, the generated Settings.h) are
left out. Usage: include_cycles.py SOURCE_ROOT
"""
import os
import re
import sys

FOLDERS = ["app", "config", "download", "installer", "settings", "skin", "sys", "text", "ui"]
EXTENSIONS = (".h", ".cpp", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def product_files(root):
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(EXTENSIONS):
                    yield os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/")


def resolve(root, including, name, known):
    for candidate in (name, os.path.normpath(os.path.join(os.path.dirname(including), name))):
        candidate = candidate.replace(os.sep, "/")
        if candidate in known:
            return candidate
    return None


def unit_of(path):
    return os.path.splitext(path)[0]


def folder_of(path):
    parts = path.split("/")
    if parts[0] == "download" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def edges(root):
    files = sorted(product_files(root))
    known = set(files)
    units, folders = {}, {}
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            target = resolve(root, path, name, known)
            if not target:
                continue
            a, b = unit_of(path), unit_of(target)
            if a != b:
                units.setdefault(a, {}).setdefault(b, (path, name))
            a, b = folder_of(path), folder_of(target)
            if a != b:
                folders.setdefault(a, {}).setdefault(b, (path, name))
    return units, folders


def strongly_connected(graph):
    """Tarjan's components with more than one node, each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, {})):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    nodes = set(graph) | {n for targets in graph.values() for n in targets}
    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return found


def one_circle(graph, members):
    """A shortest circle through the component's first member, as a list of nodes."""
    inside = set(members)
    start = members[0]
    paths = {start: [start]}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(graph.get(node, {})):
            if nxt not in inside:
                continue
            if nxt == start:
                return paths[node] + [start]
            if nxt not in paths:
                paths[nxt] = paths[node] + [nxt]
                queue.append(nxt)
    return members


def report(kind, graph):
    components = strongly_connected(graph)
    for members in components:
        circle = one_circle(graph, members)
        print(f"include cycle between {kind}: {' -> '.join(circle)}")
        for a, b in zip(circle, circle[1:]):
            path, name = graph[a][b]
            print(f"    {path} includes \"{name}\"")
    return len(components)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    units, folders = edges(root)
    count = report("folders", folders) + report("files", units)
    if count:
        print(f"{count} include cycle(s)")
        return 1
    print("no include cycle between the product's folders or files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
