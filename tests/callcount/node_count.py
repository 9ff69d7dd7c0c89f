"""Counts the calls of the linked WebAssembly program at run time under node,
as valgrind counts the native program's: Binaryen's --log-execution pass
adds a call to a counter at the head of every function of a copy of the
program, node runs the copy, and each routine's entries must be the calls
that calls.txt gives it in one run.

usage: node_count.py GRAPH WASM_OPT WASM_OBJDUMP NODE PROGRAM.js"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from call_graph import plain_name, read_graph  # noqa: E402

FUNCTION = re.compile(r"^[0-9a-f]+ func\[\d+\] <(.+)>:$")
CONSTANT = re.compile(r"\|\s*i32\.const (\d+)\s*$")
COUNTER = re.compile(r"\|\s*call \d+ <(?:env\.)?log_execution>\s*$")


def entry_ids(objdump, wasm):
    """{counter id: function} for the counter call each function opens with."""
    text = subprocess.run([objdump, "-d", wasm], check=True, capture_output=True, text=True).stdout
    ids = {}
    function, constant, opening = None, None, False
    for line in text.splitlines():
        header = FUNCTION.match(line)
        if header:
            function, constant, opening = plain_name(header.group(1)), None, True
            continue
        if not opening or "| local[" in line:
            continue
        if constant is None:
            match = CONSTANT.search(line)
            if not match:
                raise SystemExit(f"{function} does not open with the counter: {line}")
            constant = int(match.group(1))
        else:
            if not COUNTER.search(line):
                raise SystemExit(f"{function} does not open with the counter: {line}")
            ids[constant] = function
            opening = False
    return ids


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    graph_file, wasm_opt, objdump, node, program = sys.argv[1:]
    graph = read_graph(graph_file)
    wasm = os.path.splitext(program)[0] + ".wasm"
    with tempfile.TemporaryDirectory(prefix="pelmora_node_count.") as work:
        copy = os.path.join(work, os.path.basename(program))
        shutil.copy(program, copy)
        counted = os.path.join(work, os.path.basename(wasm))
        subprocess.run([wasm_opt, "-g", "--log-execution", wasm, "-o", counted], check=True)
        ids = entry_ids(objdump, counted)
        counts_file = os.path.join(work, "counts.json")
        run = subprocess.run([node, "--no-experimental-fetch", os.path.join(os.path.dirname(__file__),
                              "node_count_runner.js"), copy, counts_file],
                             stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        if run.returncode != 0:
            raise SystemExit(f"the counted program exited with {run.returncode}")
        with open(counts_file, encoding="utf-8") as f:
            counts = {int(k): v for k, v in json.load(f).items()}

    entries = {}
    for counter, function in ids.items():
        entries[function] = entries.get(function, 0) + counts.get(counter, 0)
    faults = []
    for routine in sorted(graph.callees):
        expected = graph.calls_into(routine)
        got = entries.get(routine)
        if got is None:
            faults.append(f"{routine} is not a function of its own")
        elif routine in graph.library:
            # The C library may call its own string routines too.
            if got < expected:
                faults.append(f"{routine}: {got} calls, the program makes {expected}")
        elif got != expected:
            faults.append(f"{routine}: {got} calls, expected {expected}")
    for fault in faults:
        print(f"{program}: {fault}")
    if not faults:
        print(f"{program}: {len(graph.callees)} routines called as often as listed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
