#include "bench/copies.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <linux/futex.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace copies {
namespace {

// A word that the harness and the copies share and wait on with futexes
// (not std::atomic's wait, which may be private to one process).
using Word = std::atomic<std::uint32_t>;
static_assert(Word::is_always_lock_free && sizeof(Word) == sizeof(std::uint32_t));
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// One copy's record, on cache lines of its own, so that no copy's stores
// slow another copy's call.
struct alignas(64) Slot {
    std::atomic<std::int64_t> start_ns;
    std::atomic<std::int64_t> end_ns;
    std::atomic<std::int64_t> cpu_ns;  // processor time over the call
    std::atomic<std::int64_t> runs;    // the runs the call made
    std::atomic<std::int32_t> processor; // where the call started
    Word finished; // the last round whose call this copy finished
    Word wrong;    // nonzero: error holds what differed after the call
    char error[1024];
};

struct Header {
    alignas(64) Word round; // raised by the harness to begin a round
    Word quit;              // set with the round that ends the copies
    alignas(64) Word released; // the round whose call may begin
    // Nonzero: this round's call runs whole runs until this long has
    // passed since the copy's own start, instead of runs_per_call.
    std::atomic<std::int64_t> sustain_ns;
    std::atomic<std::int32_t> runs_per_call;
    alignas(64) Word ready;    // copies waiting for this round's release
    alignas(64) Word done;     // copies that finished this round's call
};

// The set of copies that runs now.
Work current_work{};
int copy_count = 0;
int runs_each = 1;
double limit = 0;
std::vector<pid_t> pids;
void* mapping = nullptr;
std::size_t mapping_size = 0;
Header* header = nullptr;
Slot* slots = nullptr;
std::uint32_t rounds = 0;

// In a copy: which one it is, and the round of its call.
int own_index = -1;
std::uint32_t own_round = 0;

std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// This process's own processor time.
std::int64_t cpu_now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::uint32_t* address(Word& w)
{
    return reinterpret_cast<std::uint32_t*>(&w);
}

void futex_wait(Word& w, std::uint32_t expected, const timespec* timeout)
{
    syscall(SYS_futex, address(w), FUTEX_WAIT, expected, timeout, nullptr, 0);
}

void futex_wake(Word& w)
{
    syscall(SYS_futex, address(w), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

std::string name(int index)
{
    return "copy " + std::to_string(index + 1) + " of " + std::to_string(copy_count);
}

// A copy's life: one call per round until the harness ends it.
[[noreturn]] void copy_main()
{
    Slot& own = slots[own_index];
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t round;
        while ((round = header->round.load(std::memory_order_acquire)) == seen)
            futex_wait(header->round, seen, nullptr);
        seen = round;
        own_round = round;
        if (header->quit.load(std::memory_order_acquire))
            _exit(0);
        header->ready.fetch_add(1, std::memory_order_acq_rel);
        futex_wake(header->ready);
        // The release is a matter of microseconds: spin, yielding the
        // processor to the harness that raises the flag.
        while (header->released.load(std::memory_order_acquire) != round)
            sched_yield();
        const std::int64_t sustain = header->sustain_ns.load(std::memory_order_relaxed);
        const std::int32_t runs = header->runs_per_call.load(std::memory_order_relaxed);
        own.processor.store(sched_getcpu(), std::memory_order_relaxed);
        // The processor-time readings lie within the wall-clock ones, so
        // that a copy that never left its processor reads no share off it.
        const std::int64_t start = now_ns();
        const std::int64_t cpu_start = cpu_now_ns();
        std::int64_t made = 0;
        if (sustain > 0) {
            do {
                current_work.call();
                ++made;
            } while (now_ns() - start < sustain);
        } else {
            for (; made < runs; ++made)
                current_work.call();
        }
        const std::int64_t cpu_end = cpu_now_ns();
        const std::int64_t end = now_ns();
        own.cpu_ns.store(cpu_end - cpu_start, std::memory_order_relaxed);
        own.start_ns.store(start, std::memory_order_relaxed);
        own.end_ns.store(end, std::memory_order_relaxed);
        own.runs.store(made, std::memory_order_relaxed);
        const std::string differences = current_work.check();
        if (!differences.empty()) {
            const std::size_t n = std::min(differences.size(), sizeof own.error - 1);
            std::memcpy(own.error, differences.data(), n);
            own.error[n] = '\0';
            own.wrong.store(1, std::memory_order_relaxed);
        }
        own.finished.store(round, std::memory_order_release);
        header->done.fetch_add(1, std::memory_order_acq_rel);
        futex_wake(header->done);
    }
}

// Stops every copy at once and frees the mapping.
void kill_all()
{
    for (const pid_t pid : pids)
        if (pid > 0)
            kill(pid, SIGKILL);
    for (const pid_t pid : pids)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    pids.clear();
    if (mapping != nullptr)
        munmap(mapping, mapping_size);
    mapping = nullptr;
    header = nullptr;
    slots = nullptr;
    copy_count = 0;
    current_work = {};
}

// How a copy that ended on its own ended.
std::string ending(int index, int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* what = strsignal(signal);
        return name(index) + " crashed: signal " + std::to_string(signal) + " (" + (what ? what : "?") + ")";
    }
    return name(index) + " ended with status " + std::to_string(WEXITSTATUS(status));
}

// Waits until `word` reaches `target`, watching the copies meanwhile: empty,
// or the copy that ended or did not finish its call by the deadline.
std::string wait_for(Word& word, std::uint32_t target, std::int64_t deadline_ns)
{
    for (;;) {
        const std::uint32_t seen = word.load(std::memory_order_acquire);
        if (seen >= target)
            return {};
        for (std::size_t i = 0; i < pids.size(); ++i) {
            int status = 0;
            if (waitpid(pids[i], &status, WNOHANG) == pids[i]) {
                pids.erase(pids.begin() + static_cast<std::ptrdiff_t>(i));
                return ending(static_cast<int>(i), status);
            }
        }
        if (now_ns() > deadline_ns) {
            std::string late;
            for (int i = 0; i < copy_count; ++i)
                if (slots[i].finished.load(std::memory_order_acquire) != rounds)
                    late += (late.empty() ? "" : "; ") + name(i) + " hung: its call did not finish within " +
                            seconds(limit) + " s";
            return late.empty() ? "the copies did not finish in time" : late;
        }
        // Short waits, so that a copy that ends is seen soon.
        const timespec slice{0, 10'000'000};
        futex_wait(word, seen, &slice);
    }
}

// One round: every copy makes one call, released together.
Call round(double sustain_seconds = 0)
{
    ++rounds;
    const auto sustain = static_cast<std::int64_t>(sustain_seconds * 1e9);
    header->sustain_ns.store(sustain, std::memory_order_relaxed);
    header->runs_per_call.store(runs_each, std::memory_order_relaxed);
    const std::int64_t deadline = now_ns() + sustain + static_cast<std::int64_t>(limit * 1e9);
    header->ready.store(0, std::memory_order_relaxed);
    header->done.store(0, std::memory_order_relaxed);
    header->round.store(rounds, std::memory_order_release);
    futex_wake(header->round);
    const auto count = static_cast<std::uint32_t>(copy_count);
    std::string error = wait_for(header->ready, count, deadline);
    std::int64_t release = 0;
    if (error.empty()) {
        release = now_ns();
        header->released.store(rounds, std::memory_order_release);
        error = wait_for(header->done, count, deadline);
    }
    for (int i = 0; i < copy_count; ++i)
        if (slots[i].wrong.load(std::memory_order_relaxed))
            error += (error.empty() ? "" : "; ") + name(i) + ": wrong state after the run: " + slots[i].error;
    if (!error.empty()) {
        kill_all();
        return {{}, {}, error};
    }
    Call call;
    for (int i = 0; i < copy_count; ++i) {
        const Slot& s = slots[i];
        const auto since_release = [release](std::int64_t ns) { return static_cast<double>(ns - release) * 1e-9; };
        call.copies.push_back({since_release(s.start_ns.load(std::memory_order_relaxed)),
                               since_release(s.end_ns.load(std::memory_order_relaxed)),
                               static_cast<double>(s.cpu_ns.load(std::memory_order_relaxed)) * 1e-9,
                               s.processor.load(std::memory_order_relaxed)});
        call.runs.push_back(s.runs.load(std::memory_order_relaxed));
    }
    return call;
}

} // namespace

std::string start(const Work& work, int count, int runs_per_call, double limit_seconds)
{
    if (const std::string error = stop(); !error.empty())
        return error;
    copy_count = count;
    runs_each = runs_per_call;
    limit = limit_seconds;
    current_work = work;
    rounds = 0;
    mapping_size = sizeof(Header) + sizeof(Slot) * static_cast<std::size_t>(count);
    mapping = mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        mapping = nullptr;
        const std::string error = std::string("could not map memory for the copies: ") + std::strerror(errno);
        kill_all();
        return error;
    }
    // A fresh anonymous mapping is zero: every word starts at round 0.
    header = new (mapping) Header{};
    slots = reinterpret_cast<Slot*>(static_cast<char*>(mapping) + sizeof(Header));
    for (int i = 0; i < count; ++i)
        new (&slots[i]) Slot{};

    const pid_t harness = getpid();
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) {
            const std::string error = "could not start " + name(i) + ": " + std::strerror(errno);
            kill_all();
            return error;
        }
        if (pid == 0) {
            // No copy outlives the harness, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != harness)
                _exit(1);
            own_index = i;
            copy_main();
        }
        pids.push_back(pid);
    }
    // The warm-up call, untimed.
    if (const std::string error = round().error; !error.empty())
        return "in the untimed first call: " + error;
    return {};
}

bool running(const Work& work, int count, int runs_per_call)
{
    return copy_count == count && runs_each == runs_per_call && current_work.call == work.call &&
           current_work.check == work.check;
}

Call call_once()
{
    if (copy_count == 0)
        return {{}, {}, "no copies are running"};
    return round();
}

Call sustain(double seconds)
{
    if (copy_count == 0)
        return {{}, {}, "no copies are running"};
    return round(seconds);
}

std::string stop()
{
    if (copy_count == 0)
        return {};
    const std::int64_t deadline = now_ns() + static_cast<std::int64_t>(limit * 1e9);
    header->quit.store(1, std::memory_order_release);
    header->round.store(++rounds, std::memory_order_release);
    futex_wake(header->round);
    std::string error;
    for (std::size_t i = 0; i < pids.size();) {
        int status = 0;
        const pid_t got = waitpid(pids[i], &status, WNOHANG);
        if (got == pids[i]) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                error += (error.empty() ? "" : "; ") + ending(static_cast<int>(i), status);
            pids[i] = -1;
            ++i;
            continue;
        }
        if (now_ns() > deadline) {
            error += (error.empty() ? "" : "; ") + name(static_cast<int>(i)) + " did not end when asked";
            break;
        }
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    std::erase(pids, -1);
    kill_all();
    return error;
}

int this_copy()
{
    return own_index;
}

int count()
{
    return copy_count;
}

std::uint32_t this_round()
{
    return own_round;
}

} // namespace copies
