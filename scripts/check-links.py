#!/usr/bin/python3
"""Checks every relative link of README.md and docs/*.md: the file exists and,
with a #fragment, one of its headings makes that anchor. Exit 1 on any broken."""
import glob, os, re, sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
def anchors(path):  # as GitHub makes them: lower case, punctuation dropped, spaces to -
    text = re.sub(r"```.*?```", "", open(path, encoding="utf-8").read(), flags=re.S)
    return {re.sub(r"[^\w\- ]", "", h.strip().lower()).replace(" ", "-")
            for h in re.findall(r"^#+ (.*)$", text, re.M)}
broken = 0
for page in [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md"))):
    for link in re.findall(r"\]\(([^)\s]+)\)", open(page, encoding="utf-8").read()):
        if re.match(r"[a-z]+:", link): continue  # http:, mailto: and the like
        target, _, fragment = link.partition("#")
        path = os.path.normpath(os.path.join(os.path.dirname(page), target)) if target else page
        if not os.path.exists(path) or (fragment and fragment not in anchors(path)):
            print(f"{os.path.relpath(page, root)}: broken link {link}"); broken += 1
sys.exit(1 if broken else 0)
