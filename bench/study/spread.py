#!/usr/bin/python3
"""Each quoted figure (the rate at p5) over several pelmora-bench JSON files:
the spread (max / min - 1), the off-processor share and the overlap.

    bench/study/spread.py run1.json run2.json run3.json
"""
import json
import sys


def quoted(path):
    with open(path, encoding="utf-8") as f:
        rows = json.load(f)["benchmarks"]
    return {r["run_name"].split("/iterations")[0].split("/manual_time")[0]: r
            for r in rows if r.get("aggregate_name") == "p5" and "rate" in r}


def main(paths):
    runs = [quoted(p) for p in paths]
    for name in runs[0]:
        rows = [r[name] for r in runs if name in r]
        rates = [r["rate"] for r in rows]
        print(f"{name}: spread {100 * (max(rates) / min(rates) - 1):.2f}%, rates "
              + " ".join(f"{x:.4g}" for x in rates)
              + "; off the processor " + " ".join(f"{r['off_cpu_pct']:.2f}%" for r in rows)
              + "; overlap at least " + " ".join(f"{r['overlap_pct']:.1f}%" for r in rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
