// The exact account of the benchmarks' memory work. access_probe runs under
// valgrind's lackey, which reports every instruction and every data access
// with its address and size; each access is charged to the function whose
// instruction made it. Two checks follow from the language's rules:
//  - the module state is volatile (the records are reached only through
//    volatile pointers), so the reads and writes at each object's address, of
//    each size, are exactly those its statements make: compared exactly, per
//    function, per object and, for the records, per field;
//  - the volatile locals are volatile too, so the reads and writes of each
//    local are exactly those its statements make. A local lives in a slot of
//    its function's frame that the compiler never shares while it lives, and
//    the probe's debug information names that slot: an offset from the frame's
//    canonical frame address (the stack pointer before the call), or from the
//    stack pointer, whose distance from that address the call frame
//    information gives at every instruction. The trace shows each call's
//    return address stored just below that address, so every access to a
//    local of a function active on the stack, its own or its caller's, is
//    told apart from the compiler's spills, saved registers and return
//    addresses, which are only shown.
// The probe is linked without PIE, so the addresses lackey reports are the
// symbol table's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "dhrystone/dhrystone.h"
#include "dhrystone/dhrystone_internal.h"
#include "tests/support/symbol_name.h"

namespace {

struct Symbol {
    std::uint64_t start;
    std::uint64_t end;
    std::string name;
};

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
};

// The module state whose every access is counted.
const std::set<std::string> tracked = {
    "Ptr_Glob", "Next_Ptr_Glob", "Int_Glob", "Bool_Glob", "Ch_1_Glob", "Ch_2_Glob", "Arr_1_Glob",
    "Arr_2_Glob", "Rec1", "Rec2", "wstone::x1", "wstone::x2", "wstone::x3", "wstone::x4", "wstone::x",
    "wstone::y", "wstone::z", "wstone::t", "wstone::t1", "wstone::t2", "wstone::e1", "wstone::j",
    "wstone::k", "wstone::l", "wstone::n1", "wstone::n2", "wstone::n3", "wstone::n4", "wstone::n5",
    "wstone::n6", "wstone::n7", "wstone::n8", "wstone::n9", "wstone::n10", "wstone::n11",
    "wstone::ntimes", "wstone::pi_2"};

// A record access named by the field it is: the fields by their offset and
// width, the whole-record copy's words as word[n] (word[0] is Ptr_Comp).
std::string record_part(const std::string& record, std::uint64_t offset, int bytes)
{
    struct Field {
        std::size_t offset;
        int bytes;
        const char* name;
    };
    const Field fields[] = {
        {offsetof(Rec_Type, Ptr_Comp), sizeof(Rec_Pointer), "Ptr_Comp"},
        {offsetof(Rec_Type, Discr), sizeof(Enumeration), "Discr"},
        {offsetof(Rec_Type, variant.var_1.Enum_Comp), sizeof(Enumeration), "Enum_Comp"},
        {offsetof(Rec_Type, variant.var_1.Int_Comp), sizeof(One_Fifty), "Int_Comp"},
    };
    for (const auto& f : fields)
        if (offset == f.offset && bytes == f.bytes)
            return record + "." + f.name;
    if (bytes == sizeof(std::uintptr_t) && offset % sizeof(std::uintptr_t) == 0)
        return record + ".word[" + std::to_string(offset / sizeof(std::uintptr_t)) + "]";
    return record + "+" + std::to_string(offset);
}

std::vector<Symbol> read_symbols(std::vector<Symbol>& objects, std::uint64_t& image_start,
                                 std::uint64_t& image_end)
{
    std::vector<Symbol> functions;
    const std::string command = std::string(NM) + " -C -S --defined-only " PROBE;
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen(command.c_str(), "r"), pclose);
    EXPECT_TRUE(nm) << command;
    image_start = UINT64_MAX;
    image_end = 0;
    char buffer[4096];
    while (nm && std::fgets(buffer, sizeof buffer, nm.get())) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        std::istringstream in(line);
        std::string address, second, type;
        in >> address >> second;
        std::uint64_t size = 0;
        if (second.size() == 1) {
            type = second;
        } else {
            size = std::stoull(second, nullptr, 16);
            in >> type;
        }
        std::string name;
        std::getline(in >> std::ws, name);
        const std::uint64_t start = std::stoull(address, nullptr, 16);
        image_start = std::min(image_start, start);
        if (name == "_end")
            image_end = start;
        if (size == 0)
            continue;
        if (type == "T" || type == "t" || type == "W" || type == "w")
            functions.push_back({start, start + size, plain_name(name)});
        else if (tracked.count(plain_name(name)) != 0)
            objects.push_back({start, start + size, plain_name(name)});
    }
    EXPECT_NE(image_end, 0u) << "no _end in " << command;
    const auto by_start = [](const Symbol& a, const Symbol& b) { return a.start < b.start; };
    std::sort(functions.begin(), functions.end(), by_start);
    std::sort(objects.begin(), objects.end(), by_start);
    return functions;
}

const Symbol* find(const std::vector<Symbol>& symbols, std::uint64_t address)
{
    auto it = std::upper_bound(symbols.begin(), symbols.end(), address,
                               [](std::uint64_t a, const Symbol& s) { return a < s.start; });
    if (it == symbols.begin())
        return nullptr;
    --it;
    return address < it->end ? &*it : nullptr;
}

std::unique_ptr<FILE, int (*)(FILE*)> run(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    EXPECT_TRUE(pipe) << command;
    return pipe;
}

bool read_line(FILE* in, std::string& line)
{
    line.clear();
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, in)) {
        line += buffer;
        if (line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
    return !line.empty();
}

// A volatile local that lives in memory for the whole of its function: its
// slot is `offset` bytes from the frame base, which is the canonical frame
// address (base_register -1) or the DWARF register named.
struct Local {
    std::string name;
    int base_register;
    std::int64_t offset;
    std::uint64_t size;
};

// From the probe's debug information: for each function (by its start
// address), its locals that are volatile (or records of volatile fields) and
// live at one fixed place in its frame. Locals whose place moves (a location
// list) or that live in registers are the compiler's own to keep.
std::map<std::uint64_t, std::vector<Local>> read_locals()
{
    struct Die {
        std::string tag;
        std::string name;
        std::optional<std::uint64_t> low_pc;
        int frame_base = -2;            // -1: the canonical frame address
        std::optional<std::int64_t> slot; // DW_OP_fbreg alone
        int slot_register = -3;           // -3: the frame base
        std::optional<std::uint64_t> location_list;
        std::uint64_t type = 0, origin = 0, function = 0;
        std::optional<std::uint64_t> byte_size;
    };
    std::map<std::uint64_t, Die> dies;
    std::vector<std::uint64_t> open; // the DIE at each depth
    Die* die = nullptr;

    const auto reference = [](const std::string& value) {
        const auto at = value.find("<0x");
        return at == std::string::npos ? 0 : std::stoull(value.substr(at + 3), nullptr, 16);
    };
    const auto pipe = run(std::string(READELF) + " --debug-dump=info " PROBE " 2>/dev/null");
    for (std::string line; pipe && read_line(pipe.get(), line);) {
        // " <2><91e>: Abbrev Number: 46 (DW_TAG_variable)"
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos && line[first] == '<' && line.find(">: Abbrev Number:") != std::string::npos) {
            const int depth = std::stoi(line.substr(first + 1));
            const auto close = line.find('>', first);
            const std::uint64_t offset = std::stoull(line.substr(close + 2), nullptr, 16);
            const auto tag = line.find("(DW_TAG_");
            if (tag == std::string::npos) {
                die = nullptr; // the end of a list of children
                continue;
            }
            open.resize(static_cast<std::size_t>(depth) + 1);
            open[static_cast<std::size_t>(depth)] = offset;
            die = &dies[offset];
            die->tag = line.substr(tag + 1, line.find(')', tag) - tag - 1);
            for (int d = depth - 1; d >= 0; --d) {
                const Die& parent = dies[open[static_cast<std::size_t>(d)]];
                if (parent.tag == "DW_TAG_subprogram" && parent.low_pc) {
                    die->function = open[static_cast<std::size_t>(d)];
                    break;
                }
            }
            continue;
        }
        const auto at = line.find("DW_AT_");
        if (die == nullptr || at == std::string::npos)
            continue;
        const auto colon = line.find(": ", at);
        if (colon == std::string::npos)
            continue;
        std::string attribute = line.substr(at, line.find(' ', at) - at);
        const std::string value = line.substr(colon + 2);
        if (attribute == "DW_AT_name") {
            const auto last = value.rfind(": ");
            die->name = last == std::string::npos ? value : value.substr(last + 2);
        } else if (attribute == "DW_AT_low_pc") {
            // "0x401136", or with DWARF 5's address index "(index: 0): 0x401136".
            const auto last = value.rfind(": ");
            die->low_pc = std::stoull(last == std::string::npos ? value : value.substr(last + 2), nullptr, 16);
        } else if (attribute == "DW_AT_frame_base") {
            if (value.find("DW_OP_call_frame_cfa") != std::string::npos)
                die->frame_base = -1;
            else if (value.find("(DW_OP_reg7 (rsp))") != std::string::npos)
                die->frame_base = 7;
            else if (value.find("(DW_OP_reg6 (rbp))") != std::string::npos)
                die->frame_base = 6;
        } else if (attribute == "DW_AT_location") {
            // "2 byte block: 91 4a 	(DW_OP_fbreg: -54)", and nothing more.
            const auto op = value.find("(DW_OP_fbreg: ");
            if (op != std::string::npos && value.find(';', op) == std::string::npos)
                die->slot = std::stoll(value.substr(op + 14));
            else if (value.find("(location list)") != std::string::npos)
                die->location_list = std::stoull(value, nullptr, 16);
        } else if (attribute == "DW_AT_type") {
            die->type = reference(value);
        } else if (attribute == "DW_AT_abstract_origin") {
            die->origin = reference(value);
        } else if (attribute == "DW_AT_byte_size") {
            die->byte_size = std::stoull(value, nullptr, 0);
        }
    }

    // A location list that names one stack slot in all its ranges (Clang's
    // for a local whose first store comes after the prologue): that slot.
    // "    00000715 00000000004025ef 0000000000402d20 (DW_OP_breg7 (rsp): 6)"
    std::map<std::uint64_t, std::pair<int, std::optional<std::int64_t>>> lists; // first entry -> register, offset
    {
        const auto pipe = run(std::string(READELF) + " --debug-dump=loc " PROBE " 2>/dev/null");
        std::optional<std::uint64_t> start;
        for (std::string line; pipe && read_line(pipe.get(), line);) {
            std::istringstream in(line);
            std::string offset, begin, end;
            in >> offset >> begin;
            if (offset.empty() || offset.find_first_not_of("0123456789abcdef") != std::string::npos)
                continue;
            const std::uint64_t at = std::stoull(offset, nullptr, 16);
            if (begin == "<End") {
                start.reset();
                continue;
            }
            std::string expression;
            in >> end;
            std::getline(in >> std::ws, expression);
            int reg = -4;
            std::optional<std::int64_t> slot;
            if (expression.rfind("(DW_OP_breg7 (rsp): ", 0) == 0 && expression.find(';') == std::string::npos) {
                reg = 7;
                slot = std::stoll(expression.substr(20));
            } else if (expression.rfind("(DW_OP_fbreg: ", 0) == 0 && expression.find(';') == std::string::npos) {
                reg = -3;
                slot = std::stoll(expression.substr(14));
            }
            if (!start) {
                start = at;
                lists[at] = {reg, slot};
            } else if (lists[*start] != std::make_pair(reg, slot)) {
                lists[*start] = {-4, std::nullopt};
            }
        }
    }
    for (auto& [offset, v] : dies)
        if (v.location_list)
            if (const auto it = lists.find(*v.location_list); it != lists.end() && it->second.second) {
                v.slot_register = it->second.first;
                v.slot = it->second.second;
            }

    std::map<std::uint64_t, std::vector<Local>> locals;
    for (const auto& [offset, v] : dies) {
        if (v.tag != "DW_TAG_variable" || !v.slot || v.function == 0)
            continue;
        const Die* origin = v.origin != 0 ? &dies[v.origin] : nullptr;
        const std::string name = !v.name.empty() || origin == nullptr ? v.name : origin->name;
        // Through qualifiers and type names to the size; volatile on the way,
        // or a record (whose fields are volatile, as Pass_Locals's are).
        bool counted = false;
        std::optional<std::uint64_t> size;
        std::uint64_t type = v.type != 0 || origin == nullptr ? v.type : origin->type;
        for (int step = 0; type != 0 && step < 16 && !size; ++step) {
            const Die& t = dies[type];
            counted = counted || t.tag == "DW_TAG_volatile_type" || t.tag == "DW_TAG_structure_type";
            size = t.byte_size;
            type = t.type;
        }
        const Die& function = dies[v.function];
        // A frame base other than the three the trace can place leaves the
        // local out, and its rows unmet.
        if (counted && size && function.frame_base != -2)
            locals[*function.low_pc].push_back({name, v.slot_register == -3 ? function.frame_base : v.slot_register,
                                                *v.slot, *size});
    }
    return locals;
}

// The call frame information: for each function's range, from which
// instruction on the canonical frame address is which register plus which
// offset.
struct Cfa_Rule {
    std::uint64_t from;
    int reg; // DWARF number; -1 when the address is an expression
    std::int64_t offset;
};
struct Fde {
    std::uint64_t start, end;
    std::vector<Cfa_Rule> rules;
};

std::vector<Fde> read_frames()
{
    std::vector<Fde> fdes;
    const auto pipe = run(std::string(READELF) + " --debug-dump=frames-interp " PROBE " 2>/dev/null");
    for (std::string line; pipe && read_line(pipe.get(), line);) {
        // "00000058 ... FDE cie=0000002c pc=0000000000401020..0000000000401060"
        if (const auto pc = line.find(" pc="); pc != std::string::npos && line.find(" FDE ") != std::string::npos) {
            const auto dots = line.find("..", pc);
            fdes.push_back({std::stoull(line.substr(pc + 4), nullptr, 16),
                            std::stoull(line.substr(dots + 2), nullptr, 16),
                            {}});
            continue;
        }
        // "0000000000401062 rsp+16   u     u     c-16  c-8"
        if (fdes.empty() || line.size() < 18 || line[16] != ' ' ||
            line.find_first_not_of("0123456789abcdef") != 16)
            continue;
        const std::uint64_t from = std::stoull(line.substr(0, 16), nullptr, 16);
        const std::string cfa = line.substr(17, line.find(' ', 17) - 17);
        const auto plus = cfa.find('+');
        int reg = -1;
        if (plus != std::string::npos && cfa.substr(0, plus) == "rsp")
            reg = 7;
        else if (plus != std::string::npos && cfa.substr(0, plus) == "rbp")
            reg = 6;
        fdes.back().rules.push_back({from, reg, reg < 0 ? 0 : std::stoll(cfa.substr(plus + 1))});
    }
    // A function whose rule never changes shows none of its own: the
    // common one, just past the return address.
    for (Fde& f : fdes)
        if (f.rules.empty())
            f.rules.push_back({f.start, 7, 8});
    std::sort(fdes.begin(), fdes.end(), [](const Fde& a, const Fde& b) { return a.start < b.start; });
    return fdes;
}

std::optional<Cfa_Rule> cfa_rule(const std::vector<Fde>& fdes, std::uint64_t pc)
{
    auto it = std::upper_bound(fdes.begin(), fdes.end(), pc, [](std::uint64_t a, const Fde& f) { return a < f.start; });
    if (it == fdes.begin() || pc >= (--it)->end)
        return std::nullopt;
    std::optional<Cfa_Rule> rule;
    for (const Cfa_Rule& r : it->rules)
        if (r.from <= pc)
            rule = r;
    return rule;
}

// A local named with the part of it accessed: the run's locals by field.
std::string local_part(const std::string& local, std::uint64_t offset, int bytes)
{
    if (local == "L") {
        struct Field {
            std::size_t offset;
            std::size_t size;
            const char* name;
        };
        const Field fields[] = {
            {offsetof(Pass_Locals, Run_Index), sizeof(std::int32_t), "Run_Index"},
            {offsetof(Pass_Locals, Int_1_Loc), sizeof(std::int16_t), "Int_1_Loc"},
            {offsetof(Pass_Locals, Int_2_Loc), sizeof(std::int16_t), "Int_2_Loc"},
            {offsetof(Pass_Locals, Int_3_Loc), sizeof(std::int16_t), "Int_3_Loc"},
            {offsetof(Pass_Locals, Ch_Index), sizeof(Capital_Letter), "Ch_Index"},
            {offsetof(Pass_Locals, Enum_Loc), sizeof(Enumeration), "Enum_Loc"},
            {offsetof(Pass_Locals, Str_1_Loc), sizeof(Str_30), "Str_1_Loc"},
            {offsetof(Pass_Locals, Str_2_Loc), sizeof(Str_30), "Str_2_Loc"},
        };
        for (const auto& f : fields) {
            if (offset == f.offset && static_cast<std::size_t>(bytes) == f.size)
                return "L." + std::string(f.name);
            if (f.size == sizeof(Str_30) && offset >= f.offset && offset < f.offset + f.size)
                return "L." + std::string(f.name) + "[" + std::to_string(offset - f.offset) + "]";
        }
    }
    return offset == 0 ? local : local + "+" + std::to_string(offset);
}

// Runs the probe with `arguments` under lackey and reads its trace from a
// pipe as it comes: the trace of a run is gigabytes.
Trace trace(const std::string& arguments)
{
    std::vector<Symbol> objects;
    std::uint64_t image_start = 0, image_end = 0;
    const std::vector<Symbol> functions = read_symbols(objects, image_start, image_end);
    EXPECT_EQ(objects.size(), tracked.size()) << "objects missing from the symbol table";

    // The trace goes to descriptor 3, the pipe; the probe's own output and
    // valgrind's messages go nowhere.
    const std::string command = std::string(VALGRIND) + " --tool=lackey --trace-mem=yes --log-fd=3 " PROBE " " +
                                arguments + " 3>&1 >/dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr)
        return {};

    // Raw counts by (function, object, offset, size, write); turned into
    // names at the end.
    std::unordered_map<std::uint64_t, long long> raw;
    std::vector<Counts> stack(functions.size());
    Trace result;

    // Each function's locals, and every local once with its function.
    const std::map<std::uint64_t, std::vector<Local>> locals_at = read_locals();
    const std::vector<Fde> fdes = read_frames();
    std::vector<std::vector<std::size_t>> function_locals(functions.size());
    std::vector<Local> locals;
    for (std::size_t f = 0; f < functions.size(); ++f)
        if (const auto it = locals_at.find(functions[f].start); it != locals_at.end())
            for (const Local& l : it->second) {
                function_locals[f].push_back(locals.size());
                locals.push_back(l);
            }
    EXPECT_FALSE(locals.empty()) << "no locals in the debug information of " PROBE;
    std::unordered_map<std::uint64_t, long long> raw_locals; // (function, local, offset, size, write)
    std::unordered_map<std::uint64_t, std::optional<Cfa_Rule>> rules;

    // The active calls of the program's own functions: the canonical frame
    // address of each, and the last instruction it ran.
    struct Frame {
        std::size_t function;
        std::uint64_t cfa;
        std::uint64_t pc;
    };
    std::vector<Frame> frames;
    // The last instruction: where it ends, its function, its one store.
    std::uint64_t last_end = 0;
    const Symbol* last_function = nullptr;
    int last_accesses = 0;
    std::uint64_t last_store = 0;
    int last_store_bytes = 0;

    // Where a local of the call `frame` lives.
    const auto slot = [&](const Frame& frame, const Local& local) -> std::optional<std::uint64_t> {
        if (local.base_register < 0)
            return frame.cfa + static_cast<std::uint64_t>(local.offset);
        auto it = rules.find(frame.pc);
        if (it == rules.end())
            it = rules.emplace(frame.pc, cfa_rule(fdes, frame.pc)).first;
        if (!it->second || it->second->reg != local.base_register)
            return std::nullopt;
        return frame.cfa - static_cast<std::uint64_t>(it->second->offset) + static_cast<std::uint64_t>(local.offset);
    };

    const Symbol* current = nullptr; // the function of the last instruction
    std::size_t current_index = 0;
    std::vector<char> buffer(1 << 20);
    std::string carry;
    const auto handle = [&](const char* p, const char* end) {
        ++result.lines;
        // "I  addr,size", " L addr,size", " S addr,size", " M addr,size".
        if (end - p < 4)
            return;
        char kind;
        if (p[0] == 'I')
            kind = 'I';
        else if (p[0] == ' ' && (p[1] == 'L' || p[1] == 'S' || p[1] == 'M'))
            kind = p[1];
        else
            return; // valgrind's own messages
        p += 2;
        while (p < end && *p == ' ')
            ++p;
        std::uint64_t address = 0;
        for (; p < end && *p != ','; ++p)
            address = address * 16 + static_cast<std::uint64_t>(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
        int bytes = 0;
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p)
            bytes = bytes * 10 + (*p - '0');
        if (kind == 'I') {
            if (current == nullptr || address < current->start || address >= current->end) {
                current = find(functions, address);
                current_index = current ? static_cast<std::size_t>(current - functions.data()) : 0;
            }
            if (current != nullptr && address == current->start) {
                // Entered by a call, whose one store was the return address
                // just below the new frame; or by a jump from the end of
                // another function, which hands on the frame it leaves.
                if (last_accesses == 1 && last_store_bytes == 8 && address != last_end)
                    frames.push_back({current_index, last_store + 8, address});
                else if (last_function != current && !frames.empty())
                    frames.back() = {current_index, frames.back().cfa, address};
            } else if (current != nullptr && (frames.empty() || frames.back().function != current_index)) {
                // Back in a caller: the calls above it have returned.
                for (std::size_t f = frames.size(); f-- > 0;)
                    if (frames[f].function == current_index) {
                        frames.resize(f + 1);
                        break;
                    }
            }
            if (current != nullptr && !frames.empty() && frames.back().function == current_index)
                frames.back().pc = address;
            last_end = address + static_cast<std::uint64_t>(bytes);
            last_function = current;
            last_accesses = 0;
            return;
        }
        ++last_accesses;
        if (kind == 'S') {
            last_store = address;
            last_store_bytes = bytes;
        } else {
            last_store_bytes = 0;
        }
        const bool reads = kind != 'S';
        const bool writes = kind != 'L';
        if (address < image_start || address >= image_end) {
            if (current == nullptr)
                return;
            // A local of this call or of one of its callers'.
            for (std::size_t f = frames.size(); f-- > 0;)
                for (const std::size_t id : function_locals[frames[f].function]) {
                    const std::optional<std::uint64_t> at = slot(frames[f], locals[id]);
                    if (!at || address < *at || address >= *at + locals[id].size)
                        continue;
                    const std::uint64_t key = (static_cast<std::uint64_t>(current_index) << 48) |
                                              (static_cast<std::uint64_t>(id) << 32) | ((address - *at) << 16) |
                                              (static_cast<std::uint64_t>(bytes) << 1);
                    if (reads)
                        ++raw_locals[key];
                    if (writes)
                        ++raw_locals[key | 1];
                    return;
                }
            stack[current_index].reads += reads;
            stack[current_index].writes += writes;
            return;
        }
        const Symbol* object = find(objects, address);
        if (object == nullptr)
            return; // constants and other data of the image
        const std::uint64_t offset = address - object->start;
        if (current == nullptr) {
            // The C library's strcpy and strcmp move blocks, not statements.
            result.library_reads += reads;
            if (writes)
                for (int b = 0; b < bytes; ++b)
                    result.library_written[object->name].insert(offset + static_cast<std::uint64_t>(b));
            return;
        }
        const std::uint64_t object_index = static_cast<std::uint64_t>(object - objects.data());
        const std::uint64_t key = (static_cast<std::uint64_t>(current_index) << 48) | (object_index << 40) |
                                  (offset << 16) | (static_cast<std::uint64_t>(bytes) << 1);
        if (reads)
            ++raw[key];
        if (writes)
            ++raw[key | 1];
    };

    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        const char* p = buffer.data();
        const char* end = p + got;
        if (!carry.empty()) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (nl == nullptr) {
                carry.append(p, end);
                continue;
            }
            carry.append(p, nl);
            handle(carry.data(), carry.data() + carry.size());
            carry.clear();
            p = nl + 1;
        }
        for (const char* nl; (nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
             p = nl + 1)
            handle(p, nl);
        carry.assign(p, end);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;

    for (const auto& [key, n] : raw) {
        const std::string& function = functions[key >> 48].name;
        const Symbol& object = objects[(key >> 40) & 0xff];
        const std::uint64_t offset = (key >> 16) & 0xffffff;
        const int bytes = static_cast<int>((key >> 1) & 0x7fff);
        const std::string name = object.name == "Rec1" || object.name == "Rec2"
                                     ? record_part(object.name, offset, bytes)
                                     : object.name;
        Counts& c = result.statics[{function, name, bytes}];
        (key & 1 ? c.writes : c.reads) += n;
    }
    for (const auto& [key, n] : raw_locals) {
        const std::string& function = functions[key >> 48].name;
        const Local& local = locals[(key >> 32) & 0xffff];
        const int bytes = static_cast<int>((key >> 1) & 0x7fff);
        Counts& c = result.locals[{function, local_part(local.name, (key >> 16) & 0xffff, bytes), bytes}];
        (key & 1 ? c.writes : c.reads) += n;
    }
    for (std::size_t f = 0; f < functions.size(); ++f)
        if (stack[f].reads != 0 || stack[f].writes != 0) {
            result.stack[functions[f].name].reads += stack[f].reads;
            result.stack[functions[f].name].writes += stack[f].writes;
        }
    EXPECT_GT(result.lines, 0) << command;
    return result;
}

struct Row {
    const char* function;
    const char* object;
    int bytes;
    long long reads;
    long long writes;
};

// Compares the own code's accesses to the module state with the rows, both
// ways: a missing access, an extra one and one of another size all fail. The
// probe's main (which sets ntimes for a Whetstone run) is not the program's.
void expect_statics(const Trace& trace, const std::vector<Row>& rows)
{
    std::map<Key, Counts> expected;
    for (const auto& r : rows) {
        Counts& c = expected[{r.function, r.object, r.bytes}];
        c.reads += r.reads;
        c.writes += r.writes;
    }
    for (const auto& [key, want] : expected) {
        const auto it = trace.statics.find(key);
        const Counts got = it == trace.statics.end() ? Counts{} : it->second;
        EXPECT_EQ(got.reads, want.reads) << std::get<0>(key) << " reads of " << std::get<1>(key) << " ("
                                         << std::get<2>(key) << " bytes)";
        EXPECT_EQ(got.writes, want.writes) << std::get<0>(key) << " writes of " << std::get<1>(key) << " ("
                                           << std::get<2>(key) << " bytes)";
    }
    for (const auto& [key, got] : trace.statics)
        if (std::get<0>(key) != "main" && expected.count(key) == 0)
            ADD_FAILURE() << "unexpected: " << std::get<0>(key) << " reads " << got.reads << " and writes "
                          << got.writes << " of " << std::get<1>(key) << " (" << std::get<2>(key) << " bytes)";
}

// The volatile locals' accesses, by function, local (a field of the run's
// locals, L) and size: reads exact, writes at least `writes` and at most
// `writes + varying`, where a store depends on the values (sin's fold), so
// that one access more or fewer in every call is always seen. Compared both
// ways, as the module state is. The rest of each function's stack accesses
// (saved registers, spills, return addresses) is the compiler's, and shown.
struct Local_Row {
    const char* function;
    const char* local;
    int bytes;
    long long reads;
    long long writes;
    long long varying = 0;
};

void expect_locals(const Trace& trace, const std::vector<Local_Row>& rows)
{
    std::map<Key, const Local_Row*> expected;
    for (const auto& r : rows)
        expected[{r.function, r.local, r.bytes}] = &r;
    for (const auto& [key, want] : expected) {
        const auto it = trace.locals.find(key);
        const Counts got = it == trace.locals.end() ? Counts{} : it->second;
        const std::string what = std::get<0>(key) + " of " + std::get<1>(key) + " (" +
                                 std::to_string(std::get<2>(key)) + " bytes)";
        EXPECT_EQ(got.reads, want->reads) << what << ": reads";
        if (want->varying == 0) {
            EXPECT_EQ(got.writes, want->writes) << what << ": writes";
        } else {
            EXPECT_GE(got.writes, want->writes) << what << ": writes";
            EXPECT_LE(got.writes, want->writes + want->varying) << what << ": writes";
            std::printf("%s: %lld writes, %lld to %lld allowed\n", what.c_str(), got.writes, want->writes,
                        want->writes + want->varying);
            ::testing::Test::RecordProperty(std::get<0>(key) + "." + std::get<1>(key) + "_writes",
                                            std::to_string(got.writes));
        }
    }
    for (const auto& [key, got] : trace.locals)
        if (std::get<0>(key) != "main" && expected.count(key) == 0)
            ADD_FAILURE() << "unexpected: " << std::get<0>(key) << " reads " << got.reads << " and writes "
                          << got.writes << " of " << std::get<1>(key) << " (" << std::get<2>(key) << " bytes)";
    std::printf("%-14s %12s %12s  (the rest of the stack: saved registers, spills, return addresses)\n",
                "function", "reads", "writes");
    for (const auto& [function, c] : trace.stack)
        if (function != "main")
            std::printf("%-14s %12lld %12lld\n", function.c_str(), c.reads, c.writes);
    std::fflush(stdout);
}

// ---- Dhrystone ---------------------------------------------------------

constexpr long long dhrystone_passes = 300000;
constexpr int ptr = sizeof(Rec_Pointer);
constexpr int word = sizeof(std::uintptr_t);
constexpr int words = sizeof(Rec_Type) / sizeof(std::uintptr_t);

// The accesses of `passes` passes of the run's body, made by `run` (the
// function the body is part of) and the operations it calls. The values of
// every pass are the same, so is every count.
std::vector<Row> dhrystone_pass_rows(const char* run, long long p)
{
    std::vector<Row> rows = {
        // The body itself: Bool_Glob from Func_2's result; Ptr_Glob as
        // Proc_1's argument; Ch_2_Glob in the three tests of the character
        // loop ('A', 'B', then 'C' ends it).
        {run, "Bool_Glob", 2, 0, p},
        {run, "Ptr_Glob", ptr, p, 0},
        {run, "Ch_2_Glob", 1, 3 * p, 0},
        {"Proc_5", "Ch_1_Glob", 1, 0, p},
        {"Proc_5", "Bool_Glob", 2, 0, p},
        // Ch_1_Glob tested; Bool_Glob read into the OR and written; 'B'.
        {"Proc_4", "Ch_1_Glob", 1, p, 0},
        {"Proc_4", "Bool_Glob", 2, p, p},
        {"Proc_4", "Ch_2_Glob", 1, 0, p},
        // Arr_1_Par_Ref: the cell written, read back, written to the next and
        // at + 30, read again for the last Arr_2_Par_Ref cell; Arr_2_Par_Ref:
        // two turns of the loop, the increment's read and write, the cell at
        // row + 20.
        {"Proc_8", "Arr_1_Glob", 2, 2 * p, 3 * p},
        {"Proc_8", "Arr_2_Glob", 2, p, 4 * p},
        {"Proc_8", "Int_Glob", 2, 0, p},
        // One turn of the body: Ch_1_Glob tested, Int_Glob subtracted.
        {"Proc_2", "Ch_1_Glob", 1, p, 0},
        {"Proc_2", "Int_Glob", 2, p, 0},
        // Ptr_Glob: the copy's source, Ptr_Glob->Ptr_Comp.
        {"Proc_1", "Ptr_Glob", ptr, 2 * p, 0},
        // Rec1 (at Ptr_Val_Par and at Ptr_Glob): Ptr_Comp read for
        // Next_Record, for the copy's target, by the copy itself (its first
        // word), for Next_Record->Ptr_Comp and as Ptr_Glob->Ptr_Comp.
        {"Proc_1", "Rec1.Ptr_Comp", ptr, 5 * p, 0},
        // Int_Comp = 5, then read for Next_Record's; Enum_Comp for Proc_6.
        {"Proc_1", "Rec1.Int_Comp", 2, p, p},
        {"Proc_1", "Rec1.Enum_Comp", 2, p, 0},
        // Rec2 (at Next_Record): the copy's first word, Ptr_Comp from
        // Ptr_Val_Par's, then from Ptr_Glob's; Int_Comp from Ptr_Val_Par's,
        // then 6, and read as Proc_7's first argument; Discr tested.
        {"Proc_1", "Rec2.Ptr_Comp", ptr, 0, 3 * p},
        {"Proc_1", "Rec2.Int_Comp", 2, p, 2 * p},
        {"Proc_1", "Rec2.Discr", 2, p, 0},
        // The null test, the source of the store, the address of Int_Comp;
        // the store goes to Next_Record's Ptr_Comp; Int_Glob for Proc_7.
        {"Proc_3", "Ptr_Glob", ptr, 3 * p, 0},
        {"Proc_3", "Rec1.Ptr_Comp", ptr, p, 0},
        {"Proc_3", "Rec2.Ptr_Comp", ptr, 0, p},
        {"Proc_3", "Int_Glob", 2, p, 0},
        // From Proc_3 into Rec1's Int_Comp, from Proc_1 into Rec2's; the
        // body's own call stores into a local.
        {"Proc_7", "Rec1.Int_Comp", 2, 0, p},
        {"Proc_7", "Rec2.Int_Comp", 2, 0, p},
        // Enum_Val_Par (Ident_3) stored; Func_3 is true, so no Ident_4;
        // Ident_2 from the selection.
        {"Proc_6", "Rec2.Enum_Comp", 2, 0, 2 * p},
    };
    // The rest of the record copy, word by word.
    static const char* const rec1_words[] = {"Rec1.word[1]", "Rec1.word[2]", "Rec1.word[3]", "Rec1.word[4]",
                                             "Rec1.word[5]"};
    static const char* const rec2_words[] = {"Rec2.word[1]", "Rec2.word[2]", "Rec2.word[3]", "Rec2.word[4]",
                                             "Rec2.word[5]"};
    static_assert(words == 6, "the rows name the six words of a 64-bit record");
    for (int w = 0; w < words - 1; ++w) {
        rows.push_back({"Proc_1", rec1_words[w], word, p, 0});
        rows.push_back({"Proc_1", rec2_words[w], word, 0, p});
    }
    return rows;
}

// drystone()'s set-up: the two pointers; Ptr_Glob read for each of the four
// field stores and for strcpy's target; Arr_2_Glob[8][7]. The strcpy into
// Str_Comp is the library's.
std::vector<Row> dhrystone_setup_rows(const char* run)
{
    return {
        {run, "Next_Ptr_Glob", ptr, 1, 1},
        {run, "Ptr_Glob", ptr, 5, 1},
        {run, "Rec1.Ptr_Comp", ptr, 0, 1},
        {run, "Rec1.Discr", 2, 0, 1},
        {run, "Rec1.Enum_Comp", 2, 0, 1},
        {run, "Rec1.Int_Comp", 2, 0, 1},
        {run, "Arr_2_Glob", 2, 0, 1},
    };
}

// The volatile locals' accesses in `p` passes of the body, made by `run` and
// the operations it calls; the run's locals are the fields of L.
std::vector<Local_Row> dhrystone_pass_locals(const char* run, long long p)
{
    return {
        // Int_1_Loc = 2; the loop tested twice and turned once (Int_3_Loc's
        // product, Proc_7's argument, the increment); Proc_8's argument; read
        // by the first and the third closing statement, set by the second.
        {run, "L.Int_1_Loc", 2, 8 * p, 3 * p},
        // Int_2_Loc = 3; the two tests, Int_3_Loc's difference, Proc_7's
        // argument; read by each closing statement, set by the first and the
        // third.
        {run, "L.Int_2_Loc", 2, 7 * p, 3 * p},
        // Set in the loop's turn; Proc_8's argument, read by the second and the
        // third closing statement.
        {run, "L.Int_3_Loc", 2, 3 * p, p},
        // 'A', then two turns: three tests, Func_1's argument and the increment
        // in each turn.
        {run, "L.Ch_Index", 1, 7 * p, 3 * p},
        // Ident_2, compared with Func_1's result in both turns.
        {run, "L.Enum_Loc", 2, 2 * p, p},
        // Next_Record: set once, read for each of its nine uses.
        {"Proc_1", "Next_Record", ptr, 9 * p, p},
        // Int_Loc from the int at Int_Par_Ref (the run's Int_1_Loc) + 10; one
        // turn: decreased, then read for the store back; Enum_Loc set, tested.
        {"Proc_2", "Int_Loc", 2, 2 * p, 2 * p},
        {"Proc_2", "Enum_Loc", 2, p, p},
        {"Proc_2", "L.Int_1_Loc", 2, p, p},
        {"Proc_4", "Bool_Loc", 2, p, p},
        // Three calls, each setting Int_Loc and reading it; the body's call
        // stores into its Int_3_Loc.
        {"Proc_7", "Int_Loc", 2, 3 * p, 3 * p},
        {"Proc_7", "L.Int_3_Loc", 2, 0, p},
        // Int_Loc: set; read 1 + 2 + 2 + 1 times before the loop, once in each
        // of three tests, twice in each of two turns, 4 + 3 times after.
        // Int_Index: set, tested three times, in two turns an index and
        // increased.
        {"Proc_8", "Int_Loc", 2, 20 * p, p},
        {"Proc_8", "Int_Index", 2, 7 * p, 3 * p},
        // Three calls, each returning at the test: Ch_1_Loc set and copied,
        // Ch_2_Loc set and tested.
        {"Func_1", "Ch_1_Loc", 1, 3 * p, 3 * p},
        {"Func_1", "Ch_2_Loc", 1, 3 * p, 3 * p},
        // Int_Loc = 2, tested, indexes both strings, increased, tested; Ch_Loc
        // = 'A', tested against 'W' (which decides) and 'R'. The characters
        // handed to Func_1 are the run's strings' [2] and [3].
        {"Func_2", "Int_Loc", 2, 5 * p, 2 * p},
        {"Func_2", "Ch_Loc", 1, 2 * p, p},
        {"Func_2", "L.Str_1_Loc[2]", 1, p, 0},
        {"Func_2", "L.Str_2_Loc[3]", 1, p, 0},
        {"Func_3", "Enum_Loc", 2, p, p},
    };
}

void expect_library_filled_str_comp(const Trace& trace)
{
    // Library code (strcpy, strcmp) reads no module state and writes only
    // Rec1's Str_Comp, all 31 bytes of it. Its accesses come in blocks whose
    // number depends on the library's choice of code, so only their reach
    // is checked.
    EXPECT_EQ(trace.library_reads, 0);
    std::set<std::uint64_t> str_comp;
    for (std::size_t b = 0; b < sizeof(Str_30); ++b)
        str_comp.insert(offsetof(Rec_Type, variant.var_1.Str_Comp) + b);
    std::map<std::string, std::set<std::uint64_t>> expected = {{"Rec1", str_comp}};
    EXPECT_EQ(trace.library_written, expected);
}

TEST(AccessCount, DhrystonePassesMakeExactlyTheirAccesses)
{
    // Three passes of the body on the set-up drystone() makes.
    constexpr long long p = 3;
    const Trace t = trace("passes " + std::to_string(p));
    std::vector<Row> rows = dhrystone_pass_rows("Run_Pass", p);
    for (const Row& r : dhrystone_setup_rows("Run_Set_Up"))
        rows.push_back(r);
    expect_statics(t, rows);
    // The probe's main, which holds L, counts the passes itself.
    expect_locals(t, dhrystone_pass_locals("Run_Pass", p));
    // The run's set-up made the copy.
    expect_library_filled_str_comp(t);
}

TEST(AccessCount, DhrystoneRunMakesExactlyItsAccesses)
{
    constexpr long long p = dhrystone_passes;
    const Trace t = trace("dhrystone");
    std::vector<Row> rows = dhrystone_pass_rows("drystone", p);
    for (const Row& r : dhrystone_setup_rows("drystone"))
        rows.push_back(r);
    expect_statics(t, rows);
    // Besides the body: Number_Of_Runs and Run_Index set; p + 1 tests of
    // Run_Index against Number_Of_Runs; p increments.
    std::vector<Local_Row> locals = dhrystone_pass_locals("drystone", p);
    locals.push_back({"drystone", "Number_Of_Runs", 4, p + 1, 1});
    locals.push_back({"drystone", "L.Run_Index", 4, (p + 1) + p, 1 + p});
    expect_locals(t, locals);
    expect_library_filled_str_comp(t);
}

// ---- Whetstone ---------------------------------------------------------

// Loop counts per pass at scale 10.
constexpr long long n2 = 120, n3 = 140, n4 = 3450, n6 = 2100, n7 = 320, n8 = 8990, n9 = 6160, n11 = 930;

std::vector<Row> whetstone_rows(long long p)
{
    const char* W = "Whetstone";
    return {
        // The entry: t, t1, t2 and the eleven weights; ntimes in each test
        // of the pass loop.
        {W, "wstone::t", 4, (4 * n2 + 2 * n7) * p, 1},
        {W, "wstone::t1", 4, n11 * p, 1},
        {W, "wstone::t2", 4, 2 * n7 * p, 1},
        {W, "wstone::ntimes", 2, p + 1, 0},
        // Each loop reads its weight in every test, one more than its turns;
        // n5 is never read (there is no module 5).
        {W, "wstone::n1", 2, p, 1},
        {W, "wstone::n2", 2, (n2 + 1) * p, 1},
        {W, "wstone::n3", 2, (n3 + 1) * p, 1},
        {W, "wstone::n4", 2, (n4 + 1) * p, 1},
        {W, "wstone::n5", 2, 0, 1},
        {W, "wstone::n6", 2, (n6 + 1) * p, 1},
        {W, "wstone::n7", 2, (n7 + 1) * p, 1},
        {W, "wstone::n8", 2, (n8 + 1) * p, 1},
        {W, "wstone::n9", 2, (n9 + 1) * p, 1},
        {W, "wstone::n10", 2, p, 1},
        {W, "wstone::n11", 2, (n11 + 1) * p, 1},
        // Module 1: four stores, no turn.
        {W, "wstone::x1", 4, 0, p},
        {W, "wstone::x2", 4, 0, p},
        {W, "wstone::x3", 4, 0, p},
        {W, "wstone::x4", 4, 0, p},
        // Module 2: 4 stores, then per turn 4 statements of 4 reads and a
        // store; module 6: two stores per turn; module 9: three stores.
        {W, "wstone::e1", 4, 16 * n2 * p, (4 + 4 * n2 + 2 * n6 + 3) * p},
        // Module 4: j = 1, then per turn three tests and three stores;
        // module 6: j = 1, then per turn 2 + 1 + 1 + 1 + 1 reads and a store;
        // modules 9 and 10: one store each.
        {W, "wstone::j", 2, (3 * n4 + 6 * n6) * p, (1 + 3 * n4 + 1 + n6 + 1 + 1) * p},
        // Module 6: k = 2, then per turn 2 + 2 + 2 + 1 + 2 reads and a store;
        // modules 9 and 10: one store each.
        {W, "wstone::k", 2, 9 * n6 * p, (1 + n6 + 1 + 1) * p},
        // Module 6: l = 3, then per turn 1 + 2 + 1 + 2 + 1 reads and a store;
        // module 9: one store.
        {W, "wstone::l", 2, 7 * n6 * p, (1 + n6 + 1) * p},
        // Module 7: x = 0.5, per turn x + y, x - y, sin(x), cos(x), then
        // x + y and x - y again, and the store of x; module 8: x = 1;
        // module 11: x = 0.75, then read and stored in every turn.
        {W, "wstone::x", 4, (6 * n7 + n11) * p, (1 + n7 + 1 + 1 + n11) * p},
        {W, "wstone::y", 4, 6 * n7 * p, (1 + n7 + 1) * p},
        {W, "wstone::z", 4, 0, p},
        // pa, per call: six turns of four statements, each four reads of e
        // and one store, with t in three of them and t2 in the fourth.
        {"wstone::pa", "wstone::e1", 4, 6 * 16 * n3 * p, 6 * 4 * n3 * p},
        {"wstone::pa", "wstone::t", 4, 6 * 3 * n3 * p, 0},
        {"wstone::pa", "wstone::t2", 4, 6 * n3 * p, 0},
        // p3, per call: x and y read by each of three statements, x, y and
        // z stored, t twice, t2 once.
        {"wstone::p3", "wstone::x", 4, 3 * n8 * p, n8 * p},
        {"wstone::p3", "wstone::y", 4, 3 * n8 * p, n8 * p},
        {"wstone::p3", "wstone::z", 4, 0, n8 * p},
        {"wstone::p3", "wstone::t", 4, 2 * n8 * p, 0},
        {"wstone::p3", "wstone::t2", 4, n8 * p, 0},
        // p0, per call: three moves, each two indexes and an element read,
        // an element stored.
        {"wstone::p0", "wstone::j", 2, 2 * n9 * p, 0},
        {"wstone::p0", "wstone::k", 2, 2 * n9 * p, 0},
        {"wstone::p0", "wstone::l", 2, 2 * n9 * p, 0},
        {"wstone::p0", "wstone::e1", 4, 3 * n9 * p, 3 * n9 * p},
        // pi_2: sin divides by it (8 calls per turn of module 7, six of them
        // from cos); cos adds it (6 calls); atan reflects with it in both of
        // its calls: every argument that module 7 hands it lies beyond 1
        // (the tangent of x + y, which stays near 1 radian).
        {"wstone::sin", "wstone::pi_2", 4, 8 * n7 * p, 0},
        {"wstone::cos", "wstone::pi_2", 4, 6 * n7 * p, 0},
        {"wstone::atan", "wstone::pi_2", 4, 2 * n7 * p, 0},
    };
}

std::vector<Local_Row> whetstone_locals(long long p)
{
    const char* W = "Whetstone";
    // Whetstone: I set and read for eight weights; cycle_no set, tested
    // p + 1 times and increased p times; per pass, each of the ten module
    // loops sets i, tests it once more than its turns and increases it in
    // each turn.
    constexpr long long turns = 0 + n2 + n3 + n4 + n6 + n7 + n8 + n9 + 0 + n11;
    constexpr long long loops = 10;
    // The calls of each routine: pa from module 3; sin twice and cos six
    // times in a turn of module 7, cos through sin; atan twice; module 11's
    // log (through log10), exp and sqrt once a turn.
    const long long pa = n3 * p, sin = 8 * n7 * p, atan = 2 * n7 * p, m11 = n11 * p;
    std::vector<Local_Row> rows = {
        {W, "I", 2, 8, 1},
        {W, "cycle_no", 2, (p + 1) + p, 1 + p},
        {W, "i", 2, (2 * turns + loops) * p, (turns + loops) * p},
        // pa's own counter: j = 0; six turns of j = j + 1 and the test.
        {"wstone::pa", "j", 2, 12 * pa, 7 * pa},
        // sin: x_norm stored, read for fabs and the two tests of the
        // half-turn fold (its arguments lie below 2 quarter turns); the
        // quarter-turn fold reads it once more, in its test or in its store;
        // twice for x_2, once in the polynomial. The quarter-turn fold stores
        // for cos(x + y), cos(x) and cos(y) (above 1 quarter turn), not for
        // sin(x) and sin(y) (below it), and for cos(x - y) only when x - y > 0:
        // 4 to 6 stores in the 8 calls of a turn.
        {"wstone::sin", "x_norm", 4, 8 * sin, sin + sin / 2, sin / 4},
        {"wstone::sin", "x_2", 4, 4 * sin, sin},
        {"wstone::sin", "y", 4, sin, sin},
        // atan: every argument that module 7 hands it lies beyond 1 (the
        // tangent of x + y, near 1 radian): a = x, read for fabs and
        // inverted; read twice for a_2, once in the polynomial; y from the
        // polynomial, reflected, returned.
        {"wstone::atan", "a", 4, 5 * atan, 2 * atan},
        {"wstone::atan", "a_2", 4, 7 * atan, atan},
        {"wstone::atan", "y", 4, 2 * atan, 2 * atan},
        // sqrt, arguments between 0.5 and 0.75 (e to the power of module 11's
        // log(x) / t1): one test of the lower scaling loop, no turn; the
        // first approximation and the two Newton steps read x_norm; y from
        // each, read twice by each Newton step, by the scaling back and the
        // return; root_pwr set and read for the scaling back.
        {"wstone::sqrt", "x_norm", 4, 4 * m11, m11},
        {"wstone::sqrt", "root_pwr", 4, m11, m11},
        {"wstone::sqrt", "y", 4, 6 * m11, 4 * m11},
        // exp, arguments between -0.6 and -0.3: x1 = fabs(x), tested against
        // 88 and 1 (no turn: e_pwr stays 1 and e is not read), read seven
        // times by the polynomial; y from it, times e_pwr, inverted
        // (negative x), returned.
        {"wstone::exp", "e", 4, 0, m11},
        {"wstone::exp", "e_pwr", 4, m11, m11},
        {"wstone::exp", "x1", 4, 9 * m11, m11},
        {"wstone::exp", "y", 4, 3 * m11, 3 * m11},
        // log10, arguments between 0.75 and 1: the lower loop tested twice
        // and turned once (x_log and x_norm each read and stored); frac from
        // x_norm and c_r10 twice each, read twice for frac_2 and once in the
        // polynomial; frac_2 four times in it; y + x_log returned.
        {"wstone::log10", "c_r10", 4, 2 * m11, m11},
        {"wstone::log10", "x_norm", 4, 5 * m11, 2 * m11},
        {"wstone::log10", "x_log", 4, 2 * m11, 2 * m11},
        {"wstone::log10", "frac", 4, 3 * m11, m11},
        {"wstone::log10", "frac_2", 4, 4 * m11, m11},
        {"wstone::log10", "y", 4, m11, m11},
    };
    // Every coefficient is assigned once a call and read once by the
    // polynomial.
    const struct {
        const char* function;
        long long calls;
        std::vector<const char*> names;
    } coefficients[] = {
        {"wstone::sin", sin, {"c1", "c3", "c5", "c7", "c9"}},
        {"wstone::atan", atan, {"c1", "c3", "c5", "c7", "c9", "c11", "c13", "c15"}},
        {"wstone::sqrt", m11, {"a", "b", "c"}},
        {"wstone::exp", m11, {"c1", "c2", "c3", "c4", "c5", "c6", "c7"}},
        {"wstone::log10", m11, {"c1", "c3", "c5", "c7", "c9"}},
    };
    for (const auto& c : coefficients)
        for (const char* name : c.names)
            rows.push_back({c.function, name, 4, c.calls, c.calls});
    return rows;
}

TEST(AccessCount, WhetstoneRunMakesExactlyItsAccesses)
{
    // Two passes: the second shows that nothing was left to the first.
    constexpr long long p = 2;
    const Trace t = trace("whetstone " + std::to_string(p));
    expect_statics(t, whetstone_rows(p));
    expect_locals(t, whetstone_locals(p));
    EXPECT_EQ(t.library_reads, 0);
    EXPECT_TRUE(t.library_written.empty());
}

} // namespace

