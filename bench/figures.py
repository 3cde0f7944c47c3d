#!/usr/bin/env python3
"""Keeps the benchmarks' ratio lines in bench/figures.txt and compares a run with the kept ones.

  figures.py record FIGURES PROGRAM LOAD < program output
      replaces PROGRAM's lines in FIGURES with the ratio lines of this run
  figures.py compare OLD NEW [PROGRAM ...]
      names each goal met in OLD and not met in NEW (of the programs given, or all); exit 1 if any

A line of FIGURES: program, ratio name, value, goal, state (met, NOT met, info, not measured),
load, tab-separated, after a header. The ratio name is what stands between "ratio " and " = ".
"""
import re
import sys

HEADER = "# program\tratio\tvalue\tgoal\tstate\tload\n"
RATIO = re.compile(r"^ratio (?P<name>.+?) = (?P<value>[0-9.eE+-]+)(?P<rest>.*)$")
GOAL = re.compile(r"\(goal (?P<op><=|>=) (?P<goal>[0-9.]+): (?P<state>met|NOT met)")


def parse(line):
    """(name, value, goal, state) of one printed ratio line, or None."""
    line = line.rstrip("\n")
    if not line.startswith("ratio "):
        return None
    if line.endswith(": not measured"):
        return line[len("ratio "):-len(": not measured")], "", "", "not measured"
    m = RATIO.match(line)
    if not m:
        # A line of figures without a single value (latency percentiles and the like).
        return line[len("ratio "):].split(":")[0].split(" = ")[0], "", "", "info"
    g = GOAL.search(m.group("rest"))
    if g:
        return m.group("name"), m.group("value"), g.group("op") + " " + g.group("goal"), g.group("state")
    return m.group("name"), m.group("value"), "", "info"


def read(path):
    rows = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                cells = line.rstrip("\n").split("\t")
                if len(cells) == 6:
                    rows.append(cells)
    except FileNotFoundError:
        pass
    return rows


def record(path, program, load):
    fresh = []
    for line in sys.stdin:
        sys.stdout.write(line)
        parsed = parse(line)
        if parsed:
            fresh.append([program, *parsed, load])
    kept = [r for r in read(path) if r[0] != program]
    rows = sorted(kept + fresh, key=lambda r: r[0])  # stable: a program's lines keep their order
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEADER)
        for r in rows:
            f.write("\t".join(r) + "\n")


def compare(old_path, new_path, programs):
    new = {(r[0], r[1]): r for r in read(new_path)}
    slipped = []
    for r in read(old_path):
        if programs and r[0] not in programs:
            continue
        now = new.get((r[0], r[1]))
        # A goal dropped since ("info") is no goal that slipped.
        if r[4] == "met" and now is not None and now[4] in ("NOT met", "not measured"):
            slipped.append((r, now))
    for was, now in slipped:
        print(f"slipped: {was[0]}: {was[1]} was {was[2]} ({was[3]}, load {was[5]}), "
              f"now {now[2] or now[4]} ({now[4]}, load {now[5]})")
    if not slipped:
        print("compare: no goal that the kept figures met is missed in this run")
    return 1 if slipped else 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "record":
        record(argv[2], argv[3], argv[4] if len(argv) > 4 else "")
        return 0
    if len(argv) >= 4 and argv[1] == "compare":
        return compare(argv[2], argv[3], set(argv[4:]))
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
