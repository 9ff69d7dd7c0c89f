// The program end to end: the real binary, and the same driver linked with
// a scripted clock.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file of the running test's own, so tests may run in parallel, and next
// to another build's run of the same tests.
std::string temp_file(const std::string& what)
{
    return ::testing::TempDir() + "pelmora_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + what + ".txt";
}

// Runs a shell command line with standard output and error redirected as
// given (by default to two files that come back in the result).
Outcome run(const std::string& command, const std::string& redirect = "")
{
    const std::string out = temp_file("out");
    const std::string err = temp_file("err");
    const std::string line =
        command + (redirect.empty() ? " >" + out + " 2>" + err : " " + redirect) + " </dev/null";
    std::remove(out.c_str());
    std::remove(err.c_str());
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << line;
    return {WEXITSTATUS(status), slurp(out), slurp(err)};
}

std::string scripted(const std::string& readings)
{
    return "PELMORA_TEST_CLOCK='" + readings + "' " EMULATOR SCRIPTED_PROGRAM;
}

const std::string opening = "Pelmora companion...\nPlease wait...\n";
const std::string dhrystone_label = "Drystone  result for Your computer : ";
const std::string whetstone_label = "Whetstone result for Your computer (in KWips) : ";

// A result text: the label, a whole number or the too-short phrase, a space,
// and a line of one space.
bool is_result(const std::string& text, const std::string& label)
{
    const std::string end = " \n \n";
    if (text.size() <= label.size() + end.size() || text.compare(0, label.size(), label) != 0 ||
        text.compare(text.size() - end.size(), end.size(), end) != 0)
        return false;
    const std::string value = text.substr(label.size(), text.size() - label.size() - end.size());
    return value == "run too short to time" ||
           value.find_first_not_of("0123456789") == std::string::npos;
}

TEST(Program, PrintsItsLinesAndNothingElse)
{
    const Outcome r = run(EMULATOR PROGRAM);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    ASSERT_EQ(r.out.compare(0, opening.size(), opening), 0) << r.out;
    const auto whetstone_at = r.out.find(whetstone_label);
    ASSERT_NE(whetstone_at, std::string::npos) << r.out;
    EXPECT_TRUE(is_result(r.out.substr(opening.size(), whetstone_at - opening.size()), dhrystone_label)) << r.out;
    EXPECT_TRUE(is_result(r.out.substr(whetstone_at), whetstone_label)) << r.out;
}

TEST(Program, FailsWhenStandardOutputCannotBeWritten)
{
    EXPECT_NE(run(EMULATOR PROGRAM, ">/dev/full 2>/dev/null").status, 0);
}

TEST(Program, PrintsTheRateOfTheMeasuredRun)
{
    const Outcome r = run(scripted("10:59:58.50 11:00:01.20 11:00:01.20 11:00:01.27"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, opening + "Drystone  result for Your computer : 111111 \n \n" +
                         "Whetstone result for Your computer (in KWips) : 4285714 \n \n");
}

TEST(Program, CorrectsARunAcrossMidnight)
{
    // 50 hundredths, not a day less; the second run from 23:59 to 00:01.
    const Outcome r = run(scripted("23:59:59.90 00:00:00.40 23:59:00.00 00:01:00.00"));
    EXPECT_EQ(r.out, opening + "Drystone  result for Your computer : 600000 \n \n" +
                         "Whetstone result for Your computer (in KWips) : 2500 \n \n");
}

TEST(Program, SaysWhenARunWasTooShortToTime)
{
    // Each run alone, so each line shows it apart from the other.
    const Outcome first = run(scripted("08:00:00.00 08:00:00.00 08:00:00.00 08:00:00.01"));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, opening + "Drystone  result for Your computer : run too short to time \n \n" +
                             "Whetstone result for Your computer (in KWips) : 30000000 \n \n");
    const Outcome second = run(scripted("08:00:00.00 08:00:00.01 08:00:00.01 08:00:00.01"));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, opening + "Drystone  result for Your computer : 30000000 \n \n" +
                              "Whetstone result for Your computer (in KWips) : run too short to time \n \n");
}

TEST(Program, ShowsTheOpeningLinesBeforeTheFirstReadingAndResultsAfterTheLast)
{
    // Both streams into one file: the readings' marks show where the
    // program's buffered lines actually reached the file.
    const std::string both = temp_file("both");
    run(scripted("10:00:00.00 10:00:01.00 10:00:01.00 10:00:03.00"), ">" + both + " 2>&1");
    EXPECT_EQ(slurp(both), opening + "clock\nclock\nclock\nclock\n" +
                               "Drystone  result for Your computer : 300000 \n \n" +
                               "Whetstone result for Your computer (in KWips) : 150000 \n \n");
}

TEST(Program, RunsEveryStepWhenOutputFails)
{
    const std::string err = temp_file("err_full");
    const Outcome r = run(scripted("10:00:00.00 10:00:01.00 10:00:01.00 10:00:02.00"), ">/dev/full 2>" + err);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(slurp(err), "clock\nclock\nclock\nclock\n");
}

// The opening lines fit under a file-size limit that the result lines
// exceed: only the late writes fail (with SIGXFSZ ignored, as EFBIG), and
// the status must still say so.
TEST(Program, FailsWhenOnlyTheResultLinesCannotBeWritten)
{
    const std::string out = temp_file("limited");
    std::remove(out.c_str());
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const rlim_t bytes = opening.size() + 4;
        const rlimit limit{bytes, bytes};
        std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(99);
        const std::string line = scripted("10:00:00.00 10:00:01.00 10:00:01.00 10:00:02.00") + " >" + out +
                                 " 2>/dev/null </dev/null";
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The opening lines and as much of the first result as the limit let in.
    EXPECT_EQ(slurp(out), opening + "Drys");
}

} // namespace
