// The copies on small works of known behaviour: what each copy's times
// cover, the work that the running copies are of, every copy that fails
// named, and the sustained call. Only bounds that a busy host cannot break
// are asserted: a sleep lasts at least its length and gets almost no
// processor time.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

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

// Copy i keeps to the i-th processor that the harness may use (wrapping),
// whatever else the host runs.
TEST_F(Copies, EachCopyKeepsToAProcessorOfItsOwn)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> processors;
    for (int p = 0; p < CPU_SETSIZE; ++p)
        if (CPU_ISSET(p, &allowed))
            processors.push_back(p);
    const int n = static_cast<int>(processors.size()) + 1;
    ASSERT_EQ(copies::start({compute_a_while, right}, n, 1, 30), "");
    for (int round = 0; round < 3; ++round) {
        const copies::Call call = copies::call_once();
        ASSERT_EQ(call.error, "");
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(call.copies[static_cast<std::size_t>(i)].processor,
                      processors[static_cast<std::size_t>(i) % processors.size()])
                << "copy " << i;
    }
}

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// The harness sleeps through a call until the last copy finishes: it
// neither wakes to look (a wake every few milliseconds would be dozens)
// nor spins (its processor time would be the call's length). Two calls, so
// that nothing the first left behind ends the second's wait.
TEST_F(Copies, TheHarnessSleepsThroughACall)
{
    ASSERT_EQ(copies::start({sleep_a_while, right}, 2, 15, 30), "");
    for (int call = 0; call < 2; ++call) {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        const copies::Call c = copies::call_once();
        getrusage(RUSAGE_THREAD, &after);
        ASSERT_EQ(c.error, "");
        EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 3) << "the harness woke during call " << call << " of at least 0.3 s";
        const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                           seconds(before.ru_stime);
        EXPECT_LT(cpu, 0.1) << "the harness spun through call " << call << " of at least 0.3 s";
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

// Where each run of a copy began and ended, on the steady clock, in a
// mapping that the copies share with the test.
struct Notes {
    struct Copy {
        std::atomic<std::int64_t> pid;
        std::atomic<std::int64_t> runs;
        std::atomic<std::int64_t> begun[64], ended[64];
    } copy[3];
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
Notes* notes = nullptr;

std::int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A 5 ms nap, its beginning and end noted.
void noted_nap()
{
    Notes::Copy& own = notes->copy[copies::this_copy()];
    own.pid.store(getpid());
    const std::int64_t n = own.runs.load();
    if (n < 64)
        own.begun[n].store(steady_ns());
    const timespec t{0, 5'000'000};
    nanosleep(&t, nullptr);
    if (n < 64)
        own.ended[n].store(steady_ns());
    own.runs.store(n + 1);
}

// compute_a_while, its process noted.
void noted_computation()
{
    notes->copy[copies::this_copy()].pid.store(getpid());
    compute_a_while();
}

// Hangs in the second copy's timed calls.
void hang_in_the_second_copy()
{
    if (copies::this_copy() == 1 && copies::this_round() > 1)
        for (;;)
            pause();
    noted_nap();
}

class NotedCopies : public Copies {
protected:
    void SetUp() override
    {
        void* shared = mmap(nullptr, sizeof(Notes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        notes = new (shared) Notes{};
    }
    void TearDown() override
    {
        Copies::TearDown();
        munmap(notes, sizeof(Notes));
        notes = nullptr;
    }
    static void forget_runs()
    {
        for (Notes::Copy& c : notes->copy)
            c.runs.store(0);
    }
};

// On the steady clock, in seconds.
double at(std::int64_t ns)
{
    return static_cast<double>(ns) * 1e-9;
}

// The clocks' readings are a nanosecond apart at best; a misplaced
// reading is a whole 5 ms nap away.
constexpr double reading = 1e-6;

TEST_F(NotedCopies, ASustainedCallIsReadAroundItsWholeRunsUntilItsWindowHasPassed)
{
    constexpr double window = 0.1;
    ASSERT_EQ(copies::start({noted_nap, right}, 2, 1, 30), "");
    forget_runs();
    const copies::Call call = copies::sustain(window);
    ASSERT_EQ(call.error, "");
    for (std::size_t i = 0; i < 2; ++i) {
        const Notes::Copy& c = notes->copy[i];
        const std::int64_t n = c.runs.load();
        ASSERT_EQ(call.runs[i], n) << "copy " << i;
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 64);
        const double start = call.release + call.copies[i].start, end = call.release + call.copies[i].end;
        EXPECT_LE(start, at(c.begun[0]) + reading) << "copy " << i << "'s start was read after its first run began";
        EXPECT_GE(end, at(c.ended[n - 1]) - reading) << "copy " << i << "'s end was read before its last run ended";
        EXPECT_GE(at(c.ended[n - 1]) - start, window) << "copy " << i << " stopped before its window passed";
        if (n >= 2) {
            EXPECT_LT(at(c.ended[n - 2]) - start, window) << "copy " << i << " ran on after its window";
        }
    }
    // Afterwards the copies make their runs a call again.
    forget_runs();
    const copies::Call next = copies::call_once();
    ASSERT_EQ(next.error, "");
    EXPECT_EQ(next.runs[0], 1);
    EXPECT_EQ(notes->copy[0].runs.load(), 1);
}

// One copy is held stopped after the others were woken for the call: they
// wait for it, spinning, and none may count that wait as its call's.
TEST_F(NotedCopies, ACopyThatWaitedForTheReleaseCountsNoneOfTheWait)
{
    ASSERT_EQ(copies::start({noted_computation, right}, 3, 1, 30), "");
    const auto held = static_cast<pid_t>(notes->copy[1].pid.load());
    ASSERT_GT(held, 0);
    ASSERT_EQ(kill(held, SIGSTOP), 0);
    std::thread resume([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(held, SIGCONT);
    });
    const copies::Call call = copies::call_once();
    resume.join();
    ASSERT_EQ(call.error, "");
    for (std::size_t i = 0; i < 3; ++i) {
        const stats::CopyCall& c = call.copies[i];
        EXPECT_GE(c.start, -reading) << "copy " << i << " started before the release";
        EXPECT_GE(c.cpu, 2e-3) << "copy " << i;
        EXPECT_LE(c.cpu, c.end - c.start + reading) << "copy " << i << " counted its wait for the release";
    }
}

// The limits are long enough that the untimed first call of a 5 ms nap
// meets them on a busy host.
TEST_F(NotedCopies, AWindowLongerThanTheTimeLimitIsNoHang)
{
    ASSERT_EQ(copies::start({noted_nap, right}, 2, 1, 1), "");
    const copies::Call call = copies::sustain(1.5);
    ASSERT_EQ(call.error, "");
    for (const stats::CopyCall& c : call.copies)
        EXPECT_GE(c.end - c.start, 1.5);
}

TEST_F(NotedCopies, AHangInASustainedCallIsSeenAfterTheWindowAndTheLimit)
{
    ASSERT_EQ(copies::start({hang_in_the_second_copy, right}, 2, 1, 1), "");
    const std::int64_t before = steady_ns();
    const copies::Call call = copies::sustain(1.5);
    const double waited = at(steady_ns() - before);
    EXPECT_EQ(call.error, "copy 2 of 2 hung: its call did not finish within 1 s after its 1.5 s window");
    EXPECT_GE(waited, 2.5) << "the limit did not leave room for the window";
    EXPECT_EQ(copies::count(), 0);
}

} // namespace
