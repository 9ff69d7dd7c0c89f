"""The program's call graph as calls.txt gives it, and function names as the
tests compare them."""

import re
from collections import defaultdict

# The arithmetic's inline namespaces (port/arithmetic.h): x87::Whetstone() and
# software::Whetstone() are both "Whetstone".
ARITHMETICS = ("x87", "software", "software_limbs", "hardware_double")


class Graph:
    def __init__(self):
        self.edges = {}  # (caller, callee) -> (sites, calls)
        self.library = set()

    @property
    def callees(self):
        return {callee for _, callee in self.edges}

    @property
    def routines(self):
        """The program's own routines that must stay calls."""
        return self.callees - self.library

    def callers_of(self, callee):
        return {caller for caller, c in self.edges if c == callee}

    def calls_into(self, callee):
        return sum(calls for (_, c), (_, calls) in self.edges.items() if c == callee)


def read_graph(path):
    graph = Graph()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "library":
                graph.library.update(words[1:])
                continue
            if len(words) != 4:
                raise SystemExit(f"{path}:{number}: expected caller, callee, sites, calls")
            caller, callee, sites, calls = words
            if (caller, callee) in graph.edges:
                raise SystemExit(f"{path}:{number}: {caller} -> {callee} listed twice")
            graph.edges[(caller, callee)] = (int(sites), int(calls))
    return graph


def plain_name(symbol):
    """A demangled symbol without its parameters, clone suffix, anonymous and
    arithmetic namespaces, PLT, version or import decoration."""
    name = symbol.strip()
    name = re.sub(r" \[clone [^\]]*\]", "", name)
    name = name.replace("(anonymous namespace)::", "")
    paren = name.find("(")
    if paren > 0:
        name = name[:paren]
    # A call through the PLT: "strcpy@plt", or POWER's stub
    # "0000004b.plt_call.strcpy@@GLIBC_2.17".
    name = re.sub(r"@.*$", "", name)
    name = re.sub(r"^[0-9a-f]+\.plt_call\.", "", name)
    name = re.sub(r"^__imp_", "", name)
    # GCC's split parts of one function (main.cold, Proc_1.part.0).
    name = re.sub(r"\.(cold|part|isra|constprop|lto_priv)(\.\d+)?$", "", name)
    parts = [p for p in name.split("::") if p not in ARITHMETICS]
    name = "::".join(parts)
    # Emscripten's main(argc, argv) calls the program's own main under this name.
    if name == "__original_main":
        name = "main"
    return name


def call_sites(functions, routines):
    """Counts, from {function: [referenced symbol, ...]}, the references to
    each routine from each other function: {(caller, callee): count}."""
    sites = defaultdict(int)
    for function, targets in functions.items():
        for target in targets:
            if target in routines and target != function:
                sites[(function, target)] += 1
    return sites
