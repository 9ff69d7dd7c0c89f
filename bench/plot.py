#!/usr/bin/python3
"""Draws pelmora-bench's --benchmark_out files side by side.

    bench/plot.py A.json [B.json ...] -o OUT.png   (or OUT.svg)

For each benchmark and count of copies: every repetition's time from each
file as a dot (one row of dots per file), with the minimum, the 5th
percentile and the median marked as the harness's own aggregate rows give
them; with N copies, each copy's own time in each repetition as a small grey
mark, so that one slow copy stands out. For each benchmark: the rate against
the count of copies, with the ideal line of N times one copy's rate, and the
share of the copies' wall time off the processor (all copies, and the worst
copy in its worst call) against the count.

Needs only Python 3 and matplotlib (Debian's python3-matplotlib).
"""

import argparse
import json
import os
import random
import re
import sys

# Time units as Google Benchmark writes them, in milliseconds.
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# The harness names, in its JSON's context, the statistics that the picture
# marks and the one whose rate it quotes; a file without those names (the
# page's, before it wrote them) is read with the harness's.
MARKED_KEY, QUOTED_KEY = "statistics_marked", "statistic_quoted"
HARNESS_MARKED, HARNESS_QUOTED = "min p5 median", "p5"

# A repetition's label: the unit, then this key and each copy's own ms.
COPY_TIMES = "copies' ms:"


def read(path):
    """The repetitions, marks and rates of one file.

    Returns {"label": str, "unit": {function: rate unit},
             "marked": [statistic, ...], "quoted": statistic,
             "series": {(function, copies): {"times": [ms, ...],
                                             "copy_times": [[ms of each copy], ...],
                                             "marks": {name: ms},
                                             "rate": rate at the quoted statistic or None,
                                             "off_cpu": % or None,
                                             "off_cpu_worst": % or None}}}.
    Rows with an error are left out; a row that names no count is one copy.
    """
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    context = data.get("context", {})
    marked = context.get(MARKED_KEY, HARNESS_MARKED).split()
    quoted = context.get(QUOTED_KEY, HARNESS_QUOTED)
    series = {}
    units = {}
    for row in data.get("benchmarks", []):
        if row.get("error_occurred"):
            continue
        run_name = row.get("run_name", row["name"])
        function = run_name.split("/")[0]
        found = re.search(r"/copies:(\d+)(/|$)", run_name)
        copies = int(found.group(1)) if found else 1
        entry = series.setdefault((function, copies), {"times": [], "copy_times": [], "marks": {}, "rate": None,
                                                       "off_cpu": None, "off_cpu_worst": None})
        ms = row["real_time"] * TO_MS[row.get("time_unit", "ns")]
        if row.get("run_type", "iteration") == "iteration":
            entry["times"].append(ms)
            label = row.get("label", "")
            if COPY_TIMES in label:
                entry["copy_times"].append([float(t) for t in label.split(COPY_TIMES, 1)[1].split()])
        elif row.get("aggregate_name") in marked:
            entry["marks"][row["aggregate_name"]] = ms
            if row["aggregate_name"] == quoted and "rate" in row:
                entry["rate"] = row["rate"]
                units[function] = row.get("label", "")
            if row["aggregate_name"] == quoted:
                entry["off_cpu"] = row.get("off_cpu_pct")
                entry["off_cpu_worst"] = row.get("off_cpu_worst_pct")
    return {"label": os.path.splitext(os.path.basename(path))[0], "unit": units, "marked": marked, "quoted": quoted,
            "series": series}


def functions_of(files):
    """Every benchmark in the files, in the order first seen."""
    seen = []
    for f in files:
        for function, _ in f["series"]:
            if function not in seen:
                seen.append(function)
    return seen


def counts_of(files, function):
    return sorted({c for f in files for (fn, c) in f["series"] if fn == function})


def draw(files, out):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    functions = functions_of(files)
    columns = max(len(counts_of(files, fn)) for fn in functions) + 2
    height = (1.6 + 0.3 * len(files)) * len(functions) + 0.6
    fig, axes = plt.subplots(len(functions), columns, figsize=(3.6 * columns, height), squeeze=False)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    # The quoted statistic solid, the others in these in turn.
    other_styles = ("dotted", "dashed", "dashdot")
    # The same jitter on every run of the script.
    jitter = random.Random(5)

    for r, function in enumerate(functions):
        counts = counts_of(files, function)
        for c, copies in enumerate(counts):
            ax = axes[r][c]
            # Each drawing's id in an SVG: panel/file index/what.
            panel = f"{function}/copies:{copies}"
            for i, f in enumerate(files):
                entry = f["series"].get((function, copies))
                if entry is None:
                    continue
                colour = colours[i % len(colours)]
                if copies > 1:
                    own = [t for rep in entry["copy_times"] for t in rep]
                    ax.scatter(own, [i + jitter.uniform(-0.28, 0.28) for _ in own], s=4, marker="|",
                               color="grey", alpha=0.5, linewidths=0.6,
                               label="each copy's own" if i == 0 else None, gid=f"{panel}/{i}/own")
                y = [i + jitter.uniform(-0.28, 0.28) for _ in entry["times"]]
                ax.scatter(entry["times"], y, s=5, color=colour, alpha=0.45, linewidths=0, gid=f"{panel}/{i}/calls")
                others = iter(other_styles * len(f["marked"]))
                for name in f["marked"]:
                    style = "solid" if name == f["quoted"] else next(others)
                    if name in entry["marks"]:
                        ax.vlines(entry["marks"][name], i - 0.4, i + 0.4, colors="black",
                                  linestyles=style, linewidth=1.1, label=name if i == 0 else None,
                                  gid=f"{panel}/{i}/{name}")
            ax.set_yticks(range(len(files)))
            ax.set_yticklabels([f["label"] for f in files], fontsize=7)
            # The first file on top.
            ax.set_ylim(len(files) - 0.5, -0.5)
            ax.set_title(f"{function}, {copies} cop{'y' if copies == 1 else 'ies'}", fontsize=8)
            ax.set_xlabel("ms a call", fontsize=7)
            ax.tick_params(labelsize=7)
            ax.grid(axis="x", alpha=0.3)
            if r == 0 and c == 0:
                ax.legend(fontsize=6, loc="upper right")
        for c in range(len(counts), columns - 2):
            axes[r][c].axis("off")

        # The scaling of the copies: the rate at the quoted statistic against N.
        ax = axes[r][columns - 2]
        unit = ""
        for i, f in enumerate(files):
            points = sorted((copies, e["rate"]) for (fn, copies), e in f["series"].items()
                            if fn == function and e["rate"])
            if not points:
                continue
            unit = f["unit"].get(function, unit)
            colour = colours[i % len(colours)]
            ns = [n for n, _ in points]
            ax.plot(ns, [rate for _, rate in points], "o-", color=colour, markersize=4, label=f["label"],
                    gid=f"{function}/{i}/rate")
            one = dict(points).get(1)
            if one:
                ax.plot([1, max(ns)], [one, one * max(ns)], "--", color=colour, linewidth=0.8, alpha=0.7,
                        label=f"{f['label']}: N x one copy", gid=f"{function}/{i}/ideal")
        ax.set_xticks(counts)
        ax.set_title(f"{function}: rate at {files[0]['quoted']} against copies", fontsize=8)
        ax.set_xlabel("copies", fontsize=7)
        ax.set_ylabel(unit, fontsize=7)
        ax.tick_params(labelsize=7)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=6, loc="upper left")

        # How much of their wall time the copies spent off the processor.
        ax = axes[r][columns - 1]
        for i, f in enumerate(files):
            points = sorted((copies, e["off_cpu"], e["off_cpu_worst"]) for (fn, copies), e in f["series"].items()
                            if fn == function and e["off_cpu"] is not None)
            if not points:
                continue
            colour = colours[i % len(colours)]
            ns = [n for n, _, _ in points]
            ax.plot(ns, [p for _, p, _ in points], "o-", color=colour, markersize=4, label=f"{f['label']}: all")
            ax.plot(ns, [w for _, _, w in points], "x--", color=colour, markersize=4, linewidth=0.8,
                    label=f"{f['label']}: worst copy")
        ax.set_xticks(counts)
        ax.set_title(f"{function}: off the processor against copies", fontsize=8)
        ax.set_xlabel("copies", fontsize=7)
        ax.set_ylabel("% of wall time", fontsize=7)
        ax.set_ylim(bottom=0)
        ax.tick_params(labelsize=7)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=6, loc="upper left")

    fig.tight_layout()
    fig.savefig(out, dpi=72)
    plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+", metavar="FILE.json", help="pelmora-bench --benchmark_out files")
    parser.add_argument("-o", dest="out", required=True, metavar="OUT.png|OUT.svg")
    args = parser.parse_args(argv)
    if os.path.splitext(args.out)[1].lower() not in (".png", ".svg"):
        parser.error("the picture must be .png or .svg")
    files = []
    for path in args.files:
        try:
            files.append(read(path))
        except (OSError, ValueError, KeyError) as e:
            print(f"plot.py: cannot read {path}: {e}", file=sys.stderr)
            return 1
    if not any(f["series"] for f in files):
        print("plot.py: no benchmark rows in the files", file=sys.stderr)
        return 1
    draw(files, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
