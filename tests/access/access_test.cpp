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
// symbol table's. The readers of nm's, readelf's and lackey's text are files
// of their own (symbols.h, debug_info.h, frames.h, trace.h); this one holds
// what the runs must do.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "dhrystone/dhrystone.h"
#include "dhrystone/dhrystone_internal.h"
#include "tests/access/debug_info.h"
#include "tests/access/frames.h"
#include "tests/access/symbols.h"
#include "tests/access/trace.h"

namespace {

using access_count::Counts;
using access_count::Key;
using access_count::Trace;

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
// Other objects are named whole.
std::string object_part(const std::string& object, std::uint64_t offset, int bytes)
{
    if (object != "Rec1" && object != "Rec2")
        return object;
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
            return object + "." + f.name;
    if (bytes == sizeof(std::uintptr_t) && offset % sizeof(std::uintptr_t) == 0)
        return object + ".word[" + std::to_string(offset / sizeof(std::uintptr_t)) + "]";
    return object + "+" + std::to_string(offset);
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

// A command's standard output, whole; a failure to start it or a status
// other than 0 fails the test.
std::string output_of(const std::string& command)
{
    std::string text;
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr)
        return text;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return text;
}

// The probe's symbols, its volatile locals and its call frame information.
access_count::Program_Map probe_map()
{
    access_count::Program_Map map;
    const std::string nm = std::string(NM) + " -C -S --defined-only " PROBE;
    std::istringstream symbols(output_of(nm));
    map.symbols = access_count::parse_symbols(symbols, tracked);
    EXPECT_NE(map.symbols.image_end, 0u) << "no _end in " << nm;
    EXPECT_EQ(map.symbols.objects.size(), tracked.size()) << "objects missing from the symbol table";
    std::istringstream info(output_of(std::string(READELF) + " --debug-dump=info " PROBE " 2>/dev/null"));
    std::istringstream loc(output_of(std::string(READELF) + " --debug-dump=loc " PROBE " 2>/dev/null"));
    map.locals = access_count::parse_locals(info, loc);
    EXPECT_FALSE(map.locals.empty()) << "no locals in the debug information of " PROBE;
    std::istringstream frames(output_of(std::string(READELF) + " --debug-dump=frames-interp " PROBE " 2>/dev/null"));
    map.frames = access_count::parse_frames(frames);
    EXPECT_FALSE(map.frames.empty()) << "no call frame information in " PROBE;
    return map;
}

// Runs the probe with `arguments` under lackey and counts its trace from a
// pipe as it comes. Every line of it must be read, and lackey's own count of
// the instructions it ran must be the trace's.
Trace trace(const std::string& arguments)
{
    const access_count::Program_Map map = probe_map();
    // The trace goes to descriptor 3, the pipe; the probe's own output and
    // valgrind's messages go nowhere.
    const std::string command = std::string(VALGRIND) + " --tool=lackey --trace-mem=yes --log-fd=3 " PROBE " " +
                                arguments + " 3>&1 >/dev/null 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr)
        return {};
    const Trace result = access_count::count_trace(pipe, map, object_part, local_part);
    EXPECT_EQ(pclose(pipe), 0) << command;
    EXPECT_GT(result.lines, 0) << command;
    EXPECT_EQ(result.unreadable, 0) << "lines of the trace not understood";
    EXPECT_EQ(result.instructions, result.lackey_instructions) << "instructions in the trace and in lackey's count";
    return result;
}

struct Row {
    const char* function;
    const char* object;
    int bytes;
    long long reads;
    long long writes;
};

// Every access of the program's own code that no row expects fails. The
// probe's main (which sets ntimes for a Whetstone run) is not the program's.
template <class Expected>
void expect_nothing_else(const std::map<Key, Counts>& counted, const std::map<Key, Expected>& expected)
{
    for (const auto& [key, got] : counted)
        if (std::get<0>(key) != "main" && expected.count(key) == 0)
            ADD_FAILURE() << "unexpected: " << std::get<0>(key) << " reads " << got.reads << " and writes "
                          << got.writes << " of " << std::get<1>(key) << " (" << std::get<2>(key) << " bytes)";
}

// Compares the own code's accesses to the module state with the rows, both
// ways: a missing access, an extra one and one of another size all fail.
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
    expect_nothing_else(trace.statics, expected);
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
    expect_nothing_else(trace.locals, expected);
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

