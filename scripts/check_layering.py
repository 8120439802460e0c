#!/usr/bin/env python3
"""Checks that the folders of TessaroApp/ include one another only downwards.

Each folder has a rank; a file may include headers of its own folder, of a
folder with a lower rank, or of a folder with the same rank as long as the
folders still form no cycle. Prints the include graph between folders, every
include that runs upwards and every cycle, and exits 1 when there is any.

usage: check_layering.py [PROJECT_ROOT]   (default: the folder above scripts/)
"""
import os
import re
import sys

RANKS = {
    "platform": 0,
    "common": 1,
    "analysis": 1,
    "storage": 2,
    "export": 2,
    "diagnostics": 2,
    "imaging": 2,
    "workspace": 3,
    "review": 4,
    "shell": 4,
    "helper": 5,
}
INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')


def folder_edges(source_root):
    """Maps (from folder, to folder) to the includes that make that edge."""
    folders = sorted(d for d in os.listdir(source_root)
                     if os.path.isdir(os.path.join(source_root, d)))
    edges = {}
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(source_root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if not match or "/" not in match.group(1):
                            continue
                        target = match.group(1).split("/")[0]
                        if target == folder or target not in folders:
                            continue
                        relative = os.path.relpath(path, source_root)
                        edges.setdefault((folder, target), []).append(
                            f"{relative} -> {match.group(1)}")
    return folders, edges


def cycles(folders, edges):
    """The strongly connected groups of more than one folder (Tarjan)."""
    successors = {f: sorted(t for (s, t) in edges if s == f) for f in folders}
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in successors[node]:
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for folder in folders:
        if folder not in index:
            visit(folder)
    return groups


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    source_root = os.path.join(root, "TessaroApp")
    folders, edges = folder_edges(source_root)

    problems = []
    for folder in folders:
        if folder not in RANKS:
            problems.append(f"{folder}/ has no rank: add it to RANKS in {os.path.basename(__file__)}")
    for (source, target), includes in sorted(edges.items()):
        if RANKS.get(target, 99) > RANKS.get(source, -1):
            problems.extend(f"{line} ({target}/ is above {source}/)" for line in includes)
    for group in cycles(folders, edges):
        problems.append("folders include one another in a cycle: " + ", ".join(group))

    print("Folder include graph (folder -> folders it includes):")
    for folder in sorted(folders, key=lambda f: (RANKS.get(f, 99), f)):
        targets = sorted({t for (s, t) in edges if s == folder},
                         key=lambda f: (RANKS.get(f, 99), f))
        print(f"  {folder:12} -> {', '.join(targets) or '(nothing)'}")
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"{len(problems)} layering problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
