// The program end to end: the real binary, and the same driver linked with
// a scripted clock.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/driver/launch.h"

#if defined(_WIN32)
#include <process.h>
#else
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace {

// Line ends as the program writes them: text-mode output, which on Windows
// ends a line with CR LF, as the original's output did on its own system.
#if defined(_WIN32)
constexpr std::string_view newline = "\r\n";
#else
constexpr std::string_view newline = "\n";
#endif

// The text with each "\n" written as the program's line end.
std::string lines(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += newline;
        else
            out += c;
    }
    return out;
}

// The program's texts, each typed once here.
const std::string opening = lines("Pelmora companion...\nPlease wait...\n");
const std::string dhrystone_label = "Drystone  result for Your computer : ";
const std::string whetstone_label = "Whetstone result for Your computer (in KWips) : ";
const std::string too_short = "run too short to time";
// What follows each result: a space, the line end and a line of one space.
const std::string result_end = lines(" \n \n");

// The two result lines, each with a rate or the too-short phrase.
std::string results(const std::string& dhrystone, const std::string& whetstone)
{
    return dhrystone_label + dhrystone + result_end + whetstone_label + whetstone + result_end;
}

// Each of the four readings of a run that went all the way.
const std::string every_reading = lines("clock\nclock\nclock\nclock\n");
const char* const four_readings = "10:00:00.00 10:00:01.00 10:00:01.00 10:00:02.00";
const std::string results_of_four_readings = results("300000", "300000");

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int process_id()
{
#if defined(_WIN32)
    return _getpid();
#elif defined(__EMSCRIPTEN__)
    // getpid() is a constant here; node's own process id is not.
    return EM_ASM_INT({ return process.pid; });
#else
    return getpid();
#endif
}

// The emulator's words (if any), then the program.
std::vector<std::string> program(const char* path)
{
    std::vector<std::string> argv;
    std::istringstream words(EMULATOR);
    for (std::string w; words >> w;)
        argv.push_back(w);
    argv.emplace_back(path);
    return argv;
}

// The real build, as it is.
launch::Command real_program()
{
    launch::Command c;
    c.argv = program(PROGRAM);
    return c;
}

// The scripted build, its clock reading the given times, its standard output
// buffered as named (or as the C library chooses, when empty).
launch::Command scripted(const std::string& readings, const std::string& buffering = "")
{
    launch::Command c;
    c.argv = program(SCRIPTED_PROGRAM);
    c.environment.push_back({"PELMORA_TEST_CLOCK", readings});
    if (!buffering.empty())
        c.environment.push_back({"PELMORA_TEST_STDOUT_BUFFERING", buffering});
    return c;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Files of the running test's own (so tests may run in parallel, and next to
// another build's run of the same tests), removed when the test ends.
class ProgramTest : public ::testing::Test {
protected:
    std::string temp_file(const std::string& what)
    {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_'); // a parameterised test's name
        const std::string path =
            ::testing::TempDir() + "pelmora_" + std::to_string(process_id()) + "_" + test + "_" + what + ".txt";
        files_.push_back(path);
        return path;
    }

    void TearDown() override
    {
        for (const std::string& f : files_)
            std::remove(f.c_str());
    }

    // Runs the command with standard output and error each to a file of its
    // own, where the command does not send them elsewhere.
    Outcome run(launch::Command c)
    {
        const std::string out = temp_file("out");
        const std::string err = temp_file("err");
        c.out = launch::file(out);
        c.err = launch::file(err);
        const int status = launch::run(c);
        return {status, slurp(out), slurp(err)};
    }

private:
    std::vector<std::string> files_;
};

using Program_WholeRun = ProgramTest;

// A result text: the label, a whole number or the too-short phrase, a space,
// and a line of one space.
bool is_result(const std::string& text, const std::string& label)
{
    const std::string& end = result_end;
    if (text.size() <= label.size() + end.size() || text.compare(0, label.size(), label) != 0 ||
        text.compare(text.size() - end.size(), end.size(), end) != 0)
        return false;
    const std::string value = text.substr(label.size(), text.size() - label.size() - end.size());
    return value == too_short || value.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(Program_WholeRun, PrintsItsLinesAndNothingElse)
{
    const Outcome r = run(real_program());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    ASSERT_EQ(r.out.compare(0, opening.size(), opening), 0) << r.out;
    const auto whetstone_at = r.out.find(whetstone_label);
    ASSERT_NE(whetstone_at, std::string::npos) << r.out;
    EXPECT_TRUE(is_result(r.out.substr(opening.size(), whetstone_at - opening.size()), dhrystone_label)) << r.out;
    EXPECT_TRUE(is_result(r.out.substr(whetstone_at), whetstone_label)) << r.out;
}

TEST_F(Program_WholeRun, FailsWhenStandardOutputCannotBeWritten)
{
    launch::Command c = real_program();
#if defined(_WIN32)
    c.out = launch::closed();
#else
    c.out = launch::file("/dev/full");
#endif
    EXPECT_EQ(launch::run(c), 1);
}

TEST_F(Program_WholeRun, PrintsTheRateOfTheMeasuredRun)
{
    const Outcome r = run(scripted("10:59:58.50 11:00:01.20 11:00:01.20 11:00:01.27"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, opening + results("111111", "4285714"));
}

TEST_F(Program_WholeRun, CorrectsARunAcrossMidnight)
{
    // 50 hundredths, not a day less; the second run from 23:59 to 00:01.
    const Outcome r = run(scripted("23:59:59.90 00:00:00.40 23:59:00.00 00:01:00.00"));
    EXPECT_EQ(r.out, opening + results("600000", "2500"));
}

TEST_F(Program_WholeRun, SaysWhenARunWasTooShortToTime)
{
    // Each run alone, so each line shows it apart from the other.
    const Outcome first = run(scripted("08:00:00.00 08:00:00.00 08:00:00.00 08:00:00.01"));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, opening + results(too_short, "30000000"));
    const Outcome second = run(scripted("08:00:00.00 08:00:00.01 08:00:00.01 08:00:00.01"));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, opening + results("30000000", too_short));
}

TEST_F(Program_WholeRun, ShowsTheOpeningLinesBeforeTheFirstReadingAndResultsAfterTheLast)
{
    // Both streams into one file: the readings' marks show where the
    // program's buffered lines actually reached the file.
    const std::string both = temp_file("both");
    std::FILE* f = std::fopen(both.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    launch::Command c = scripted("10:00:00.00 10:00:01.00 10:00:01.00 10:00:03.00");
    c.out = launch::descriptor(fileno(f));
    c.err = launch::descriptor(fileno(f));
    EXPECT_EQ(launch::run(c), 0);
    std::fclose(f);
    EXPECT_EQ(slurp(both), opening + every_reading + results("300000", "150000"));
}

// ---- Output that fails ------------------------------------------------------
//
// Each way that writing standard output can fail, with standard output
// fully buffered (as to a file or pipe), line-buffered (as to a terminal,
// where each line fails as it is written and the last flush has nothing
// left to write) and unbuffered. Every case must end with status 1, and
// every step must still have run: all four readings of the clock.

enum class Failure {
    full_device,   // every write fails with ENOSPC
    closed,        // no standard output at all
    size_limit,    // the opening lines fit; later writes fail with EFBIG
    pipe_clearing, // a full non-blocking pipe (EAGAIN), drained after the first reading
};

struct FailureCase {
    Failure failure;
    const char* buffering;
};

const char* const failure_names[] = {"FullDevice", "Closed", "SizeLimit", "PipeClearing"};

std::string name_of(const ::testing::TestParamInfo<FailureCase>& info)
{
    return std::string(failure_names[int(info.param.failure)]) + "_" + info.param.buffering;
}

void PrintTo(const FailureCase& k, std::ostream* os)
{
    *os << failure_names[int(k.failure)] << ", " << k.buffering << " buffering";
}

class OutputFailure_WholeRun : public ProgramTest, public ::testing::WithParamInterface<FailureCase> {};

#if !defined(_WIN32)
// Runs the scripted program with its standard output in a pipe that is full
// from the start and does not block; once the first reading's mark arrives
// the pipe is drained, and the clock goes on, so later writes succeed.
Outcome run_into_clearing_pipe(launch::Command c)
{
    int out[2], err[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
        return {-2, "", "pipe"};
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(out[1], block.data(), block.size()) > 0) {
    }
    while (write(out[1], block.data(), 1) > 0) {
    }
    c.in = launch::descriptor(in[0]);
    c.out = launch::descriptor(out[1]);
    c.err = launch::descriptor(err[1]);
    const launch::Child child = launch::start(c);
    close(in[0]);
    close(out[1]);
    close(err[1]);

    auto drain = [&](std::string* keep) {
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0)
            if (keep != nullptr)
                keep->append(buf, std::size_t(n));
    };
    Outcome r{-1, "", ""};
    char c1;
    while (r.err.find('\n') == std::string::npos && read(err[0], &c1, 1) == 1)
        r.err += c1;
    drain(nullptr);
    close(in[1]); // the clock goes on
    // The rest of standard error, then of standard output, to their ends.
    while (read(err[0], &c1, 1) == 1)
        r.err += c1;
    fcntl(out[0], F_SETFL, 0);
    drain(&r.out);
    close(err[0]);
    close(out[0]);
    r.status = child == -1 ? -1 : launch::wait(child);
    return r;
}

// The child inherits a soft limit on the size of the files it writes, and
// SIGXFSZ ignored, so that a write past the limit fails with EFBIG.
struct SizeLimit {
    rlimit saved;
    void (*saved_handler)(int);
    explicit SizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        const rlimit limit{bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~SizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};
#endif

TEST_P(OutputFailure_WholeRun, EndsWithStatusOneAfterEveryStep)
{
    const FailureCase& k = GetParam();
#if defined(_WIN32)
    if (k.failure == Failure::full_device)
        GTEST_SKIP() << "Windows has no device that is always full";
    if (k.failure == Failure::size_limit)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes";
    if (k.failure == Failure::pipe_clearing)
        GTEST_SKIP() << "Windows' C runtime has no non-blocking pipes (no EAGAIN)";
    if (std::string_view(k.buffering) == "line")
        GTEST_SKIP() << "Windows' C runtime buffers a line-buffered stream fully";
#endif
#if defined(__EMSCRIPTEN__)
    if (k.failure == Failure::closed)
        GTEST_SKIP() << "node opens the null device in place of a closed standard stream";
    if (k.failure == Failure::size_limit)
        GTEST_SKIP() << "setrlimit is a stub under node: there is no limit on the size of a file";
    if (k.failure == Failure::pipe_clearing)
        GTEST_SKIP() << "under node a child runs to its end before the launcher returns, "
                        "so no pipe can be drained while it runs";
#endif
    launch::Command c = scripted(four_readings, k.buffering);
    Outcome r;
    switch (k.failure) {
    case Failure::full_device:
        c.out = launch::file("/dev/full");
        break;
    case Failure::closed:
        c.out = launch::closed();
        break;
    case Failure::size_limit:
    case Failure::pipe_clearing:
        break;
    }
#if !defined(_WIN32)
    if (k.failure == Failure::pipe_clearing) {
        r = run_into_clearing_pipe(c);
        // Cleared: the results, at least, reached the pipe.
        EXPECT_EQ(r.out.find(results_of_four_readings), r.out.size() - results_of_four_readings.size()) << r.out;
    } else if (k.failure == Failure::size_limit) {
        const std::string out = temp_file("limited");
        const std::string err = temp_file("err");
        c.out = launch::file(out);
        c.err = launch::file(err);
        constexpr std::size_t room = 4; // bytes of the first result that fit
        {
            const SizeLimit limit(opening.size() + room);
            r.status = launch::run(c);
        }
        r.out = slurp(out);
        r.err = slurp(err);
        // The opening lines and as much of the first result as the limit let in.
        EXPECT_EQ(r.out, opening + dhrystone_label.substr(0, room));
    }
#endif
    if (k.failure == Failure::full_device || k.failure == Failure::closed) {
        const std::string err = temp_file("err");
        c.err = launch::file(err);
        r.status = launch::run(c);
        r.err = slurp(err);
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, every_reading);
}

std::vector<FailureCase> every_failure()
{
    std::vector<FailureCase> cases;
    for (Failure f : {Failure::full_device, Failure::closed, Failure::size_limit, Failure::pipe_clearing})
        for (const char* b : {"full", "line", "none"})
            cases.push_back({f, b});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryBuffering, OutputFailure_WholeRun, ::testing::ValuesIn(every_failure()), name_of);

} // namespace
