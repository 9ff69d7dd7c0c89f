#!/usr/bin/env python3
"""Branch coverage check: every branch of the program's own code taken both
ways, or listed as unreachable with its reason.

Usage: coverage_check.py LIST REPORT.json...

Each REPORT is gcovr's JSON for one build. A line's branch counts add up
across the builds that compiled it alike (the same number of arcs); where
the builds compiled it differently (the two arithmetics' comparisons), one
build must take every arc on its own. LIST holds one entry a line,
"file: source line => reason", the source line as it reads trimmed; an
entry excuses every line of that text in that file. An entry that excuses
nothing fails too, so the list cannot outlive the code it speaks for.
"""
import collections
import json
import sys


def load_list(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            file, sep, rest = line.partition(": ")
            source, sep2, reason = rest.partition(" => ")
            if not sep or not sep2 or not reason.strip():
                sys.exit(f"{path}:{number}: not 'file: source line => reason'")
            entries[(file.strip(), source.strip())] = reason.strip()
    return entries


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    entries = load_list(sys.argv[1])
    # (file, line) -> list of arc-count lists, one per build that compiled it
    arcs = collections.defaultdict(list)
    for report in sys.argv[2:]:
        with open(report, encoding="utf-8") as f:
            data = json.load(f)
        for file in data["files"]:
            for line in file["lines"]:
                counts = [b["count"] for b in line["branches"]]
                if counts:
                    arcs[(file["file"], line["line_number"])].append(counts)

    sources = {}
    def text(file, number):
        if file not in sources:
            with open(file, encoding="utf-8") as f:
                sources[file] = f.read().split("\n")
        return sources[file][number - 1].strip()

    per_file = collections.defaultdict(lambda: [0, 0, 0])  # lines, taken, excused
    used = set()
    failures = []
    for (file, number), builds in sorted(arcs.items()):
        if len({len(c) for c in builds}) == 1:
            taken = all(sum(c[i] for c in builds) > 0 for i in range(len(builds[0])))
        else:
            taken = any(all(n > 0 for n in c) for c in builds)
        per_file[file][0] += 1
        if taken:
            per_file[file][1] += 1
            continue
        key = (file, text(file, number))
        if key in entries:
            used.add(key)
            per_file[file][2] += 1
        else:
            failures.append(f"{file}:{number}: {key[1]}   arcs {' / '.join(map(str, builds))}")

    print("branch lines taken both ways, by file (lines with branches, taken, listed as unreachable):")
    for file, (lines, taken, excused) in sorted(per_file.items()):
        print(f"  {file}: {lines}, {taken}, {excused}")
    stale = [f"{file}: {source}" for (file, source) in entries if (file, source) not in used]
    if failures:
        print("\nbranches not taken both ways (a test should take them, or the list say why none can):")
        print("\n".join("  " + f for f in failures))
    if stale:
        print("\nlisted as unreachable, but no such branch is left untaken (remove the entry):")
        print("\n".join("  " + s for s in stale))
    if failures or stale:
        return 1
    print(f"\nevery branch taken both ways but the {len(entries)} lines listed in {sys.argv[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
