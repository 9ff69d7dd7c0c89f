// The exact account of the benchmarks' memory work. access_probe runs under
// valgrind's lackey, which reports every instruction and every data access
// with its address and size; each access is charged to the function whose
// instruction made it. Two checks follow from the language's rules:
//  - the module state is volatile (the records are reached only through
//    volatile pointers), so the reads and writes at each object's address, of
//    each size, are exactly those its statements make: compared exactly, per
//    function, per object and, for the records, per field;
//  - the volatile locals share the stack with the compiler's own spills,
//    saved registers and return addresses, so a function's stack reads and
//    writes are only bounded below by those its locals' statements make.
// The probe is linked without PIE, so the addresses lackey reports are the
// symbol table's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "dhrystone/dhrystone.h"
#include "tests/callcount/symbol_name.h"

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
    std::map<std::string, Counts> stack;       // own code, outside the image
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
            return;
        }
        const bool reads = kind != 'S';
        const bool writes = kind != 'L';
        if (address < image_start || address >= image_end) {
            if (current != nullptr) {
                stack[current_index].reads += reads;
                stack[current_index].writes += writes;
            }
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

struct Floor {
    const char* function;
    long long reads;
    long long writes;
};

// Each function's stack reads and writes against the floors its volatile
// locals give; prints the slack of each. A floor of zero (no volatile local)
// is printed but is no check: those functions' work is in the exact counts.
void expect_floors(const Trace& trace, const std::vector<Floor>& floors)
{
    std::printf("%-12s %12s %12s %12s %12s %10s %10s\n", "function", "reads", "floor", "writes", "floor",
                "slack r", "slack w");
    for (const auto& f : floors) {
        const auto it = trace.stack.find(f.function);
        const Counts got = it == trace.stack.end() ? Counts{} : it->second;
        std::printf("%-12s %12lld %12lld %12lld %12lld %10lld %10lld\n", f.function, got.reads, f.reads,
                    got.writes, f.writes, got.reads - f.reads, got.writes - f.writes);
        ::testing::Test::RecordProperty(std::string(f.function) + "_slack",
                                        std::to_string(got.reads - f.reads) + " reads, " +
                                            std::to_string(got.writes - f.writes) + " writes");
        if (f.reads != 0) {
            EXPECT_GE(got.reads, f.reads) << f.function << " stack reads";
        }
        if (f.writes != 0) {
            EXPECT_GE(got.writes, f.writes) << f.function << " stack writes";
        }
    }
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

// Volatile locals, per pass of the body: the Int_1_Loc < Int_2_Loc loop tested twice
// (two reads each) and turned once (Int_3_Loc from two reads, Proc_7's two
// arguments, the increment); Proc_8's two arguments; Ch_Index tested three
// times, and twice passed to Func_1, Enum_Loc compared and Ch_Index
// increased; the three closing statements (2 + 2 + 3 reads). Writes: the
// three opening stores, Int_3_Loc, Int_1_Loc, Ch_Index three times, the three
// closing statements.
constexpr long long pass_body_reads = 4 + 2 + 2 + 1 + 2 + 3 + 2 * 3 + 7;
constexpr long long pass_body_writes = 3 + 2 + 3 + 3;

std::vector<Floor> dhrystone_floors(const char* run, long long p, long long run_reads, long long run_writes)
{
    return {
        {run, run_reads, run_writes},
        // Next_Record: set once, read for each of its nine uses.
        {"Proc_1", 9 * p, p},
        // Int_Loc from the int at Int_Par_Ref (a local of the run), one turn:
        // decreased, subtracted and stored back; Enum_Loc set and tested.
        {"Proc_2", 4 * p, 4 * p},
        {"Proc_3", 0, 0},
        {"Proc_4", p, p},
        {"Proc_5", 0, 0},
        {"Proc_6", 0, 0},
        // Three calls: Int_Loc set and read; the body's call stores into its
        // Int_3_Loc.
        {"Proc_7", 3 * p, 4 * p},
        // Int_Loc read 1 + 2 + 2 + 1 times before the loop, twice in each of
        // three tests, three times in each of two turns, 4 + 3 times after;
        // Int_Index read in the tests, the turns and the increments.
        {"Proc_8", 27 * p, 4 * p},
        // Three calls, each returning at the test: Ch_1_Loc set, copied,
        // Ch_2_Loc tested.
        {"Func_1", 3 * 2 * p, 3 * 2 * p},
        // Int_Loc = 2, tested, indexes the two strings, increased, tested;
        // Ch_Loc = 'A', tested against 'W' (which decides) and 'R'.
        {"Func_2", 7 * p, 3 * p},
        {"Func_3", p, p},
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
    expect_floors(t, dhrystone_floors("Run_Pass", p, pass_body_reads * p, pass_body_writes * p));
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
    expect_floors(t, dhrystone_floors("drystone", p, (pass_body_reads + 2 + 1) * p + 2,
                                      (pass_body_writes + 1) * p + 2));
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

std::vector<Floor> whetstone_floors(long long p)
{
    // Whetstone: I set and read for eight weights; cycle_no set, tested
    // p + 1 times and increased p times; per pass, each of the ten module
    // loops sets i, tests it once more than its turns and increases it in
    // each turn.
    constexpr long long turns = 0 + n2 + n3 + n4 + n6 + n7 + n8 + n9 + 0 + n11;
    constexpr long long loops = 10;
    const long long run_reads = 8 + (p + 1) + p + (2 * turns + loops) * p;
    const long long run_writes = 2 + p + (turns + loops) * p;
    constexpr long long trig = 320;
    return {
        {"Whetstone", run_reads, run_writes},
        // j = 0; six turns of j = j + 1 and the test.
        {"wstone::pa", 12 * n3 * p, 7 * n3 * p},
        {"wstone::p0", 0, 0},
        {"wstone::p3", 0, 0},
        {"wstone::fabs", 0, 0},
        // sin, the cheapest path (its arguments vary): five coefficients and
        // x_norm stored; x_norm read for fabs and for the four fold tests,
        // twice for x_2; the polynomial's 5 + 4 + 1 reads, y stored and read.
        {"wstone::sin", (1 + 4 + 2 + 10 + 1) * 8 * trig * p, (5 + 1 + 1 + 1) * 8 * trig * p},
        {"wstone::cos", 0, 0},
        // atan, every argument beyond 1: eight coefficients and a stored;
        // a read for fabs and inverted; a_2 from two reads; the polynomial's
        // 8 + 7 + 1 reads and y; y reflected and read for the return.
        {"wstone::atan", (1 + 1 + 2 + 16 + 1 + 1) * 2 * trig * p, (8 + 1 + 1 + 1 + 1 + 1) * 2 * trig * p},
        // sqrt, arguments between 0.5 and 0.75 (e to the power of module
        // 11's log(x) / t1): a, b, c, x_norm, root_pwr stored; one test of
        // the lower scaling loop, no turn; the first approximation (4 reads),
        // two Newton steps (3 each), the scaling back (2), the return.
        {"wstone::sqrt", (1 + 4 + 6 + 2 + 1) * n11 * p, (5 + 1 + 2 + 1) * n11 * p},
        // exp, arguments between -0.6 and -0.3: seven coefficients, e_pwr,
        // e and x1 stored; x1 tested against 88 and 1 (no turn); the
        // polynomial's 7 + 7 reads, y times e_pwr, the reciprocal (negative
        // x), the return.
        {"wstone::exp", (1 + 1 + 14 + 2 + 1 + 1) * n11 * p, (9 + 1 + 1 + 1 + 1) * n11 * p},
        // log10, arguments between 0.75 and 1: six coefficients, x_log and
        // x_norm stored; the lower loop tested twice and turned once (x_log
        // and x_norm each read and stored); frac from 4 reads, frac_2 from
        // 2, the polynomial's 5 + 4 + 1; y + x_log returned.
        {"wstone::log10", (2 + 2 + 4 + 2 + 10 + 2) * n11 * p, (8 + 2 + 1 + 1 + 1) * n11 * p},
        {"wstone::log", 0, 0},
    };
}

TEST(AccessCount, WhetstoneRunMakesExactlyItsAccesses)
{
    // Two passes: the second shows that nothing was left to the first.
    constexpr long long p = 2;
    const Trace t = trace("whetstone " + std::to_string(p));
    expect_statics(t, whetstone_rows(p));
    expect_floors(t, whetstone_floors(p));
    EXPECT_EQ(t.library_reads, 0);
    EXPECT_TRUE(t.library_written.empty());
}

} // namespace
