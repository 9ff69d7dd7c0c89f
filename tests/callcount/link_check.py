"""Reads the linked program and checks that every routine of calls.txt is a
function of its own, called from the callers that the source names, with at
least one call site for each call in the source, and from no other caller.

usage: link_check.py GRAPH OBJDUMP ROLE=PROGRAM...

OBJDUMP is the target's own objdump (GNU or LLVM), or wasm-objdump for a
WebAssembly program with a names section. ROLE says which program follows:
console (the program, in every build) or page (the page's program, which a
WebAssembly build has too). Each role must be given once, each as a file of
its own that is the program its role names: a check given the wrong
programs would pass whatever the right ones hold."""

import filecmp
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from call_graph import call_sites, plain_name, read_graph  # noqa: E402

# objdump -d -C: "0000000000401136 <Proc_1(record volatile*)>:", and a call
# or branch (x86 call and jmp, Arm and POWER bl and b, IBM Z brasl and jg,
# RISC-V jal and tail) to a function's entry, "<name>", or "<name+0x8>" for
# POWER's local entry point, at the end of its line. Other targets only name
# the symbol nearest an address: Arm's adrp of a page, or a branch within
# the caller through a veneer that the Arm linker put after the last
# function (a Thumb-2 branch across a page, for the Cortex-A8 erratum).
NATIVE_FUNCTION = re.compile(r"^[0-9a-fA-F]+ <(.+)>:$")
NATIVE_TARGET = re.compile(r"^\s*[0-9a-fA-F]+:\s+(?:call|j|b|tail)\S*\s.*<([^<>]+?)(?:\+(0x[0-9a-fA-F]+))?>\s*$")
ENTRY_OFFSETS = (None, "0x8")
# wasm-objdump -d: "00019e func[6] <cos(float)>:", " 0001a8: 10 0f | call 15 <sin(float)>".
WASM_FUNCTION = re.compile(r"^[0-9a-f]+ func\[\d+\] <(.+)>:$")
WASM_CALL = re.compile(r"\|\s*(?:return_)?call \d+ <(.+)>\s*$")


def disassemble(objdump, program):
    """{function: [the function each of its calls and branches enters, ...]}."""
    wasm = os.path.basename(objdump).startswith("wasm-")
    command = [objdump, "-d", program] if wasm else [objdump, "-d", "-C", "--no-show-raw-insn", program]
    text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    function_line, target_line = (WASM_FUNCTION, WASM_CALL) if wasm else (NATIVE_FUNCTION, NATIVE_TARGET)
    functions = {}
    current = None
    for line in text.splitlines():
        header = function_line.match(line)
        # A local label that the symbol table kept (.L22, a case of a
        # switch) is still part of the function before it.
        if header and not header.group(1).startswith(".L"):
            current = functions.setdefault(plain_name(header.group(1)), [])
            continue
        if current is None:
            continue
        target = target_line.search(line)
        if target and (wasm or target.group(2) in ENTRY_OFFSETS):
            current.append(plain_name(target.group(1)))
    if not functions:
        raise SystemExit(f"{objdump} found no functions in {program}")
    return functions


def indirect_functions(objdump, program):
    """The GNU indirect functions (IFUNC) that the program defines: a static
    glibc link calls its string routines through slots that carry no name."""
    if os.path.basename(objdump).startswith("wasm-"):
        return set()
    text = subprocess.run([objdump, "-t", program], check=True, capture_output=True, text=True).stdout
    # "08069d10 g   i   .text	0000003a strcpy": seven flag columns after
    # the address, the fifth "i" for an indirect function.
    names = set()
    for line in text.splitlines():
        entry = re.match(r"^[0-9a-fA-F]+ (.{7}) ", line)
        if entry and entry.group(1)[4] == "i":
            names.add(plain_name(line.split()[-1]))
    return names


# The programs a build has, by role.
ROLES = {"console": "the console program", "page": "the page's program"}
# What tells the two apart: only the page's program defines the function
# that the page asks the arithmetic's name of.
PAGE_MARK = "pelmora_arithmetic"


def programs_given(arguments, wasm):
    """[(role, program)] from the ROLE=PROGRAM arguments, and the faults in
    what was given: a role given twice or missing, or one file under two
    roles."""
    given, faults = {}, []
    for argument in arguments:
        role, equals, program = argument.partition("=")
        if not equals or role not in ROLES or not program:
            raise SystemExit(f"{argument}: expected console=PROGRAM or page=PROGRAM\n\n{__doc__}")
        if role in given:
            faults.append(f"{ROLES[role]} given twice: {given[role]} and {program}")
        else:
            given[role] = program
    needed = {"console", "page"} if wasm else {"console"}
    for role in sorted(needed - given.keys()):
        faults.append(f"{ROLES[role]} not given ({role}=PROGRAM)")
    for role in sorted(given.keys() - needed):
        faults.append(f"{ROLES[role]} given, which only a WebAssembly build has")
    programs = list(given.items())
    for i, (role, program) in enumerate(programs):
        for other_role, other in programs[i + 1:]:
            if filecmp.cmp(program, other, shallow=False):
                faults.append(f"{role}={program} and {other_role}={other} are the same program")
    return programs, faults


def role_faults(role, functions):
    """Whether the program is the one its role names."""
    if role == "page" and PAGE_MARK not in functions:
        return [f"not {ROLES[role]}: it defines no {PAGE_MARK}"]
    if role != "page" and PAGE_MARK in functions:
        return [f"not {ROLES[role]}: it defines the page's {PAGE_MARK}"]
    return []


def check(graph, functions, unnamed=frozenset()):
    """The faults, one line each; none when the program keeps every call.
    The library routines in `unnamed` are called through unnamed slots, so
    their calls cannot be read."""
    faults = []
    for routine in sorted(graph.callees - unnamed):
        if routine not in functions:
            faults.append(f"{routine} is not a function of its own (inlined, merged or removed)")
    if "main" not in functions:
        faults.append("main is not a function of its own")
    sites = call_sites(functions, graph.callees)
    for (caller, callee), (expected, _) in sorted(graph.edges.items()):
        if callee in unnamed:
            continue
        # A caller that the linker left out (the tests' entries in a
        # program that never calls them) holds no call to check.
        if caller in functions and sites.get((caller, callee), 0) < expected:
            faults.append(f"{caller} -> {callee}: {sites.get((caller, callee), 0)} call sites, "
                          f"the source has {expected}")
    for (caller, callee), count in sorted(sites.items()):
        if callee in graph.routines and (caller, callee) not in graph.edges:
            faults.append(f"{caller} -> {callee}: {count} call sites in a caller the source does not name")
    return faults


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    graph = read_graph(sys.argv[1])
    objdump = sys.argv[2]
    programs, faults = programs_given(sys.argv[3:], os.path.basename(objdump).startswith("wasm-"))
    for fault in faults:
        print(fault)
    failed = bool(faults)
    for role, program in programs:
        unnamed = graph.library & indirect_functions(objdump, program)
        for routine in sorted(unnamed):
            print(f"{program}: {routine} is the C library's indirect function, called through a slot "
                  "with no name: its calls are not read")
        functions = disassemble(objdump, program)
        faults = role_faults(role, functions) + check(graph, functions, unnamed)
        for fault in faults:
            print(f"{program}: {fault}")
        if faults:
            failed = True
        else:
            edges = [edge for edge in graph.edges if edge[1] not in unnamed]
            print(f"{program} ({role}): {len(graph.callees - unnamed)} routines, {len(edges)} call edges kept")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
