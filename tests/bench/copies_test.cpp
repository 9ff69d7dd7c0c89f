// The copies on small works of known behaviour: what each copy's times
// cover, the work that the running copies are of, every copy that fails
// named, and the sustained call. Only bounds that a busy host cannot break
// are asserted: a sleep lasts at least its length and gets almost no
// processor time.
#include <csignal>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "bench/copies.h"

namespace {

constexpr double nap = 0.02;

void sleep_a_while()
{
    const timespec t{0, static_cast<long>(nap * 1e9)};
    nanosleep(&t, nullptr);
}

// At least 2 ms of this process's processor time.
void compute_a_while()
{
    timespec start{}, now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    do
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    while ((now.tv_sec - start.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec - start.tv_nsec) < 2e6);
}

std::string right()
{
    return {};
}

std::string also_right()
{
    return {};
}

// Wrong in copies 1 and 3 of 3 after a timed call.
std::string wrong_in_two()
{
    const int i = copies::this_copy();
    return copies::this_round() > 1 && (i == 0 || i == 2) ? "bad" : "";
}

// Wrong in the last copy after its untimed first call.
std::string wrong_at_first()
{
    return copies::this_round() == 1 && copies::this_copy() == copies::count() - 1 ? "early" : "";
}

void crash_in_the_second_copy()
{
    if (copies::this_copy() == 1 && copies::this_round() > 1)
        std::raise(SIGSEGV);
}

class Copies : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(copies::stop(), ""); }
};

TEST_F(Copies, EachCopyIsTimedFromItsOwnStartOverItsRuns)
{
    ASSERT_EQ(copies::start({sleep_a_while, right}, 3, 2, 30), "");
    const copies::Call call = copies::call_once();
    ASSERT_EQ(call.error, "");
    ASSERT_EQ(call.copies.size(), 3u);
    ASSERT_EQ(call.runs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const stats::CopyCall& c = call.copies[i];
        EXPECT_GE(c.start, 0) << "copy " << i << " started before the release";
        EXPECT_GE(c.end - c.start, 2 * nap) << "copy " << i;
        EXPECT_LT(c.cpu, (c.end - c.start) / 2) << "copy " << i << " got processor time while it slept";
        EXPECT_GE(c.processor, 0) << "copy " << i;
        EXPECT_EQ(call.runs[i], 2) << "copy " << i;
    }
    EXPECT_GT(stats::off_processor(call.copies), 0.5);
    EXPECT_GE(stats::own_time(call.copies), 2 * nap);
}

TEST_F(Copies, ProcessorTimeIsTheCopysOwn)
{
    ASSERT_EQ(copies::start({compute_a_while, right}, 2, 3, 30), "");
    const copies::Call call = copies::call_once();
    ASSERT_EQ(call.error, "");
    for (const stats::CopyCall& c : call.copies) {
        EXPECT_GE(c.cpu, 3 * 2e-3);
        // The two clocks may run apart by parts in a million.
        EXPECT_GE(c.end - c.start, c.cpu * 0.999);
    }
}

TEST_F(Copies, RunningCopiesAreOfOneWorkCountAndRunsACall)
{
    const copies::Work work{sleep_a_while, right};
    ASSERT_EQ(copies::start(work, 2, 1, 30), "");
    EXPECT_TRUE(copies::running(work, 2, 1));
    EXPECT_FALSE(copies::running({compute_a_while, right}, 2, 1));
    EXPECT_FALSE(copies::running({sleep_a_while, also_right}, 2, 1));
    EXPECT_FALSE(copies::running(work, 3, 1));
    EXPECT_FALSE(copies::running(work, 2, 2));
    EXPECT_EQ(copies::count(), 2);
    EXPECT_EQ(copies::this_copy(), -1);
}

TEST_F(Copies, EveryWrongCopyIsNamedAndNoneIsLeft)
{
    ASSERT_EQ(copies::start({sleep_a_while, wrong_in_two}, 3, 1, 30), "");
    const copies::Call call = copies::call_once();
    EXPECT_EQ(call.error, "copy 1 of 3: wrong state after the run: bad; copy 3 of 3: wrong state after the run: bad");
    EXPECT_TRUE(call.copies.empty());
    EXPECT_EQ(copies::count(), 0);
    EXPECT_EQ(copies::call_once().error, "no copies are running");
}

TEST_F(Copies, TheUntimedFirstCallIsChecked)
{
    EXPECT_EQ(copies::start({sleep_a_while, wrong_at_first}, 2, 1, 30),
              "in the untimed first call: copy 2 of 2: wrong state after the run: early");
    EXPECT_EQ(copies::count(), 0);
}

TEST_F(Copies, ACrashIsNamed)
{
    ASSERT_EQ(copies::start({crash_in_the_second_copy, right}, 3, 1, 30), "");
    EXPECT_EQ(copies::call_once().error, "copy 2 of 3 crashed: signal 11 (Segmentation fault)");
    EXPECT_EQ(copies::count(), 0);
}

TEST_F(Copies, ASustainedCallRunsWholeRunsForItsTime)
{
    ASSERT_EQ(copies::start({sleep_a_while, right}, 2, 1, 30), "");
    const copies::Call call = copies::sustain(0.1);
    ASSERT_EQ(call.error, "");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GE(call.copies[i].end - call.copies[i].start, 0.1);
        EXPECT_GE(call.runs[i], 5);
        // Each run lasts at least its nap.
        EXPECT_GE(call.copies[i].end - call.copies[i].start, nap * static_cast<double>(call.runs[i]));
    }
    // Afterwards the copies make their runs a call again.
    const copies::Call next = copies::call_once();
    ASSERT_EQ(next.error, "");
    EXPECT_EQ(next.runs[0], 1);
}

} // namespace
