#!/usr/bin/env python3
"""Checks that each layer includes only what CONTRIBUTING.md's table of
layers allows. Prints each include that breaks it and exits 1; 0 when none.
Usage: scripts/check-layers.py [SOURCE_DIR]"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
os.chdir(root)

# | `layer/` | what | `allowed`, `allowed` (why) |
rules = {}
in_table = False
for line in open("CONTRIBUTING.md", encoding="utf-8"):
    if line.startswith("## The layers"):
        in_table = True
        continue
    if in_table and line.startswith("## "):
        break
    cells = [c.strip() for c in line.strip().strip("|").split("|")] if in_table else []
    if len(cells) == 3 and re.fullmatch(r"`[a-z]+/`", cells[0]):
        rules[cells[0].strip("`").rstrip("/")] = re.findall(r"`([a-z0-9_/.*]+)`", cells[2])
if not rules:
    sys.exit("no table of layers found in CONTRIBUTING.md")


def allowed(include, patterns):
    for pattern in patterns:
        if pattern.endswith("/") and include.startswith(pattern):
            return True
        if pattern.endswith("/*.h") and os.path.dirname(include) == pattern[:-4]:
            return True
        if include == pattern:
            return True
    return False


broken = []
for layer, patterns in sorted(rules.items()):
    for folder, dirs, files in os.walk(layer):
        for name in files:
            if not name.endswith((".h", ".cpp", ".in")):
                continue
            path = os.path.join(folder, name)
            text = open(path, encoding="utf-8").read()
            for number, line in enumerate(text.splitlines(), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                include = m.group(1)
                if include.split("/")[0] == layer:
                    continue
                if "/" not in include or include.split("/")[0] not in rules:
                    broken.append(f"{path}:{number}: {include} is not written from the top of the tree")
                elif not allowed(include, patterns):
                    broken.append(f"{path}:{number}: {layer}/ may not include {include}")
for b in broken:
    print(b)
sys.exit(1 if broken else 0)
