// The trace's reader on a small trace in lackey's form, read against a probe
// of two functions described as nm and readelf describe one: where each
// access lands decides the access counts' verdicts, so an access charged to
// the wrong place, a line read twice or a line passed over must show here.
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/access/frames.h"
#include "tests/access/symbols.h"
#include "tests/access/trace.h"

namespace {

using access_count::Counts;
using access_count::Trace;

// Caller at 0x401000 calls Callee at 0x401020; two objects, and the image
// ends at 0x405000. Lines without a size are no symbols of their own.
const char symbols_text[] = "0000000000400000 r __ehdr_start\n"
                            "0000000000401000 0000000000000020 T Caller()\n"
                            "0000000000401020 0000000000000010 t (anonymous namespace)::Callee(float)\n"
                            "0000000000404000 0000000000000004 B Int_Glob\n"
                            "0000000000404010 0000000000000002 b (anonymous namespace)::Counter\n"
                            "0000000000404020 0000000000000004 B Untracked\n"
                            "0000000000405000 B _end\n";

// Caller's canonical frame address is rsp+8 at its entry and rsp+32 once it
// has made room; Callee's rule never changes, so readelf shows none.
const char frames_text[] = R"(00000058 0000000000000024 00000030 FDE cie=0000002c pc=0000000000401000..0000000000401020
   LOC           CFA      ra
0000000000401000 rsp+8    c-8
0000000000401004 rsp+32   c-8

00000080 0000000000000010 00000058 FDE cie=0000002c pc=0000000000401020..0000000000401030
)";

access_count::Program_Map probe()
{
    access_count::Program_Map map;
    std::istringstream symbols(symbols_text), frames(frames_text);
    map.symbols = access_count::parse_symbols(symbols, {"Int_Glob", "Counter"});
    map.frames = access_count::parse_frames(frames);
    // Caller's count at CFA-20, its flag 8 bytes above rsp; Callee's own at
    // CFA-12.
    map.locals[0x401000] = {{"count", -1, -20, 4}, {"flag", 7, 8, 2}};
    map.locals[0x401020] = {{"own", -1, -12, 4}};
    return map;
}

std::string whole(const std::string& name, std::uint64_t offset, int)
{
    return offset == 0 ? name : name + "+" + std::to_string(offset);
}

// Called from outside the program (its return address at 0x1ffeffff08, so
// Caller's CFA is 0x1ffeffff10), Caller writes count, reads flag (below its
// CFA by 32 - 8), modifies Int_Glob and calls Callee (return address at
// 0x1ffefffee8: CFA 0x1ffefffef0), which writes its own, reads its caller's
// count, a spill and Counter, and returns; Caller reads count again. Then
// the library writes Int_Glob and reads Counter.
const char trace_text[] = "==7== Lackey, an example Valgrind tool\n"
                          "I  00402000,5\n"
                          " S 1ffeffff08,8\n"
                          "I  00401000,4\n"
                          " S 1ffefffefc,4\n"
                          "I  00401004,4\n"
                          " L 1ffefffef8,2\n"
                          "I  00401008,2\n"
                          " M 00404000,4\n"
                          "I  0040100a,5\n"
                          " S 1ffefffee8,8\n"
                          "I  00401020,4\n"
                          " S 1ffefffee4,4\n"
                          " L 1ffefffefc,4\n"
                          " L 1ffefffed0,8\n"
                          " L 00404010,2\n"
                          " L 00404020,4\n"
                          "I  00401024,1\n"
                          " L 1ffefffee8,8\n"
                          "I  0040100f,3\n"
                          " L 1ffefffefc,4\n"
                          "I  00402100,3\n"
                          " S 00404000,4\n"
                          " L 00404010,2\n"
                          "==7== \n"
                          "==7==   guest instrs:  1,010\n";

Trace count(const std::string& text, std::size_t chunk = 4096)
{
    std::string copy = text; // fmemopen wants a buffer of its own
    std::FILE* in = fmemopen(copy.data(), copy.size(), "r");
    EXPECT_NE(in, nullptr);
    if (in == nullptr)
        return {};
    const Trace t = access_count::count_trace(in, probe(), whole, whole, chunk);
    std::fclose(in);
    return t;
}

TEST(AccessTrace, ChargesEachAccessToItsFunctionAndWhatItReached)
{
    const Trace t = count(trace_text);
    using M = std::map<access_count::Key, Counts>;
    EXPECT_EQ(t.statics, (M{{{"Caller", "Int_Glob", 4}, {1, 1}}, {{"Callee", "Counter", 2}, {1, 0}}}));
    EXPECT_EQ(t.locals, (M{{{"Caller", "count", 4}, {1, 1}},
                           {{"Caller", "flag", 2}, {1, 0}},
                           {{"Callee", "own", 4}, {0, 1}},
                           {{"Callee", "count", 4}, {1, 0}}}));
    // Caller's return address into Callee; Callee's spill and its return.
    EXPECT_EQ(t.stack, (std::map<std::string, Counts>{{"Caller", {0, 1}}, {"Callee", {2, 0}}}));
    EXPECT_EQ(t.library_reads, 1);
    EXPECT_EQ(t.library_written, (std::map<std::string, std::set<std::uint64_t>>{{"Int_Glob", {0, 1, 2, 3}}}));
    EXPECT_EQ(t.lines, 26);
    EXPECT_EQ(t.instructions, 9);
    EXPECT_EQ(t.lackey_instructions, 1010);
    EXPECT_EQ(t.unreadable, 0);
}

// The trace comes through a pipe in reads of any length: a line cut by a
// read is counted once, whole, and so is a last line without its end.
TEST(AccessTrace, ALineCutByAReadCountsOnce)
{
    const Trace whole_reads = count(trace_text);
    for (std::size_t chunk = 1; chunk <= 40; ++chunk)
        EXPECT_EQ(count(trace_text, chunk), whole_reads) << "reads of " << chunk << " bytes";
    std::string unended = trace_text;
    unended.pop_back();
    EXPECT_EQ(count(unended, 7), whole_reads);
}

// A line that is not exactly an access, an instruction or valgrind's message
// is counted as unreadable: passed over, it would be an access lost.
TEST(AccessTrace, CountsEveryLineItCannotRead)
{
    const char* const unreadable[] = {
        "I 0x00401000,4",      // a prefix it does not know
        " X 00404000,4",       // no such kind
        " L 00404000",         // no size
        " L 00404000,",        // an empty size
        " L 00404000,4 more",  // more after the size
        " L ,4",               // no address
        "L 00404000,4",        // the data kinds are indented
        " L 00404000;4",       // another separator
        "",                    // an empty line
        "valgrind: fatal",     // a message not in valgrind's log form
    };
    const Trace base = count(trace_text);
    for (const char* line : unreadable) {
        const Trace t = count(trace_text + std::string(line) + "\n");
        EXPECT_EQ(t.unreadable, 1) << '"' << line << '"';
        EXPECT_EQ(t.lines, base.lines + 1) << '"' << line << '"';
        EXPECT_EQ(t.statics, base.statics) << '"' << line << '"';
        EXPECT_EQ(t.library_reads, base.library_reads) << '"' << line << '"';
    }
}

} // namespace
