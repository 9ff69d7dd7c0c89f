// Valgrind lackey's trace of the probe (--trace-mem=yes), counted: every
// data access charged to the program's function whose instruction made it,
// and to the module state's object or the volatile local it reached. A
// local is found in the frame of a call that is active: each call's
// canonical frame address is known from the return address it stored just
// below it, and the local's slot from the debug information and, for a slot
// off rsp, the call frame information at the call's last instruction.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/access/debug_info.h"
#include "tests/access/frames.h"
#include "tests/access/symbols.h"

namespace access_count {

// What one function's code did to one object (a record's field), in
// accesses of one size.
using Key = std::tuple<std::string, std::string, int>; // function, object, bytes
struct Counts {
    long long reads = 0;
    long long writes = 0;
    bool operator==(const Counts&) const = default;
};

struct Trace {
    std::map<Key, Counts> statics;             // the program's own code
    std::map<Key, Counts> locals;              // own code, at a volatile local of a frame
    std::map<std::string, Counts> stack;       // own code, the rest of the stack
    long long library_reads = 0;               // library code, of any tracked object
    std::map<std::string, std::set<std::uint64_t>> library_written; // object -> byte offsets
    long long lines = 0;
    long long instructions = 0;        // the trace's instruction lines
    long long lackey_instructions = -1; // lackey's own count of them ("guest instrs"), -1 if it gave none
    long long unreadable = 0;          // lines neither an access, an instruction nor valgrind's message
    bool operator==(const Trace&) const = default;
};

// The probe as the trace is read against it.
struct Program_Map {
    Symbol_Table symbols;
    std::map<std::uint64_t, std::vector<Local>> locals; // by function start
    std::vector<Fde> frames;
};

// The name of the part of an object or local that an access of `bytes` at
// `offset` reached (a record's field, say): the caller's choice.
using Part_Name = std::string (*)(const std::string& whole, std::uint64_t offset, int bytes);

// Reads the trace from `in` to its end, `chunk` bytes at a time (a trace of
// a run is gigabytes, and is never held whole): lines "I  addr,size",
// " L addr,size", " S addr,size" and " M addr,size" (a modify: a read and a
// write), and valgrind's own "==pid== ..." messages.
Trace count_trace(std::FILE* in, const Program_Map& map, Part_Name object_part, Part_Name local_part,
                  std::size_t chunk = std::size_t{1} << 20);

} // namespace access_count
