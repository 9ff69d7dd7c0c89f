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
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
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
    // Nonzero: this round's call runs whole runs until this long has
    // passed since the copy's own start, instead of runs_per_call.
    std::atomic<std::int64_t> sustain_ns;
    std::atomic<std::int32_t> runs_per_call;
    // The copies release each other: the last to arrive raises `released`.
    alignas(64) Word arrived;  // copies waiting for this round's release
    Word released;             // the round whose call may begin
    std::atomic<std::int64_t> release_ns;
    alignas(64) Word done;     // copies that finished this round's call
};

// The set of copies that runs now, reset as a whole when it ends.
struct Set {
    Work work{};
    int count = 0;
    int runs_per_call = 1;
    double limit = 0;
    std::vector<pid_t> pids;
    std::vector<int> processors; // copy i runs on processors[i % size]; empty: unpinned
    void* mapping = nullptr;
    std::size_t mapping_size = 0;
    Header* header = nullptr;
    Slot* slots = nullptr;
    std::uint32_t rounds = 0;
    int finished_fd = -1; // an eventfd: the last copy to finish a call writes it
    int ended_fd = -1;    // a signalfd for SIGCHLD: a copy ended
    sigset_t mask{};      // the signal mask before SIGCHLD was blocked
};
Set live;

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
    return "copy " + std::to_string(index + 1) + " of " + std::to_string(live.count);
}

// A copy's life: one call per round until the harness ends it.
[[noreturn]] void copy_main()
{
    Slot& own = live.slots[own_index];
    Header& header = *live.header;
    const auto count = static_cast<std::uint32_t>(live.count);
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t round;
        while ((round = header.round.load(std::memory_order_acquire)) == seen)
            futex_wait(header.round, seen, nullptr);
        seen = round;
        own_round = round;
        if (header.quit.load(std::memory_order_acquire))
            _exit(0);
        // The last copy to arrive releases them all, so that the release
        // waits for no other process, the harness's included. The others
        // spin on their own processors meanwhile: the release is a matter
        // of microseconds once the copies are awake. Yielding lets whatever
        // else wants the processor run first rather than be preempted by
        // the call.
        if (header.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            header.release_ns.store(now_ns(), std::memory_order_relaxed);
            header.released.store(round, std::memory_order_release);
        }
        while (header.released.load(std::memory_order_acquire) != round)
            sched_yield();
        const std::int64_t sustain = header.sustain_ns.load(std::memory_order_relaxed);
        const std::int32_t runs = header.runs_per_call.load(std::memory_order_relaxed);
        own.processor.store(sched_getcpu(), std::memory_order_relaxed);
        // The processor-time readings lie within the wall-clock ones, so
        // that a copy that never left its processor reads no share off it;
        // the end is read after the last run.
        const std::int64_t start = now_ns();
        const std::int64_t cpu_start = cpu_now_ns();
        std::int64_t made = 0;
        if (sustain > 0) {
            do {
                live.work.call();
                ++made;
            } while (now_ns() - start < sustain);
        } else {
            for (; made < runs; ++made)
                live.work.call();
        }
        const std::int64_t cpu_end = cpu_now_ns();
        const std::int64_t end = now_ns();
        own.cpu_ns.store(cpu_end - cpu_start, std::memory_order_relaxed);
        own.start_ns.store(start, std::memory_order_relaxed);
        own.end_ns.store(end, std::memory_order_relaxed);
        own.runs.store(made, std::memory_order_relaxed);
        const std::string differences = live.work.check();
        if (!differences.empty()) {
            const std::size_t n = std::min(differences.size(), sizeof own.error - 1);
            std::memcpy(own.error, differences.data(), n);
            own.error[n] = '\0';
            own.wrong.store(1, std::memory_order_relaxed);
        }
        own.finished.store(round, std::memory_order_release);
        // The last copy to finish wakes the harness, which sleeps
        // through the call.
        if (header.done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            const std::uint64_t one = 1;
            if (write(live.finished_fd, &one, sizeof one) < 0) {
                // Its count cannot overflow: the harness reads it at every wake.
            }
        }
    }
}

// Stops every copy at once, frees what the set holds and resets it.
void kill_all()
{
    for (const pid_t pid : live.pids)
        if (pid > 0)
            kill(pid, SIGKILL);
    for (const pid_t pid : live.pids)
        if (pid > 0)
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    if (live.mapping != nullptr)
        munmap(live.mapping, live.mapping_size);
    for (const int fd : {live.finished_fd, live.ended_fd})
        if (fd >= 0)
            close(fd);
    // SIGCHLD is blocked only while a set runs (open_waits).
    if (live.ended_fd >= 0)
        sigprocmask(SIG_SETMASK, &live.mask, nullptr);
    live = Set{};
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

// The copy that ended, if one did: what it was, and it is no longer waited
// for.
std::string reap()
{
    for (std::size_t i = 0; i < live.pids.size(); ++i) {
        int status = 0;
        if (live.pids[i] > 0 && waitpid(live.pids[i], &status, WNOHANG) == live.pids[i]) {
            live.pids[i] = -1;
            return ending(static_cast<int>(i), status);
        }
    }
    return {};
}

std::string hung(double sustain_seconds)
{
    const std::string within =
        seconds(live.limit) + " s" + (sustain_seconds > 0 ? " after its " + seconds(sustain_seconds) + " s window" : "");
    std::string late;
    for (int i = 0; i < live.count; ++i)
        if (live.slots[i].finished.load(std::memory_order_acquire) != live.rounds)
            late += (late.empty() ? "" : "; ") + name(i) + " hung: its call did not finish within " + within;
    return late.empty() ? "the copies did not finish in time" : late;
}

// Sleeps until every copy has finished this round's call (empty), a copy
// ends, or the deadline passes. Nothing wakes the harness meanwhile but
// the last copy's finish or a copy's end, so that on a processor it shares
// with a copy it takes none of the call's time.
std::string wait_done(std::int64_t deadline_ns, double sustain_seconds)
{
    const auto count = static_cast<std::uint32_t>(live.count);
    for (;;) {
        if (live.header->done.load(std::memory_order_acquire) >= count)
            return {};
        if (std::string ended = reap(); !ended.empty())
            return ended;
        const std::int64_t left = deadline_ns - now_ns();
        if (left <= 0)
            return hung(sustain_seconds);
        pollfd waits[2] = {{live.finished_fd, POLLIN, 0}, {live.ended_fd, POLLIN, 0}};
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        if (ppoll(waits, 2, &timeout, nullptr) <= 0)
            continue;
        // Each wake is read as it comes, so that none is left to end the
        // next wait at once (a write that came after the count was seen
        // ends one wait at most, which then sleeps again).
        if (waits[0].revents & POLLIN) {
            std::uint64_t n = 0;
            if (read(live.finished_fd, &n, sizeof n) < 0) {
                // Read already: nothing to clear.
            }
        }
        if (waits[1].revents & POLLIN) {
            signalfd_siginfo info{};
            while (read(live.ended_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            }
        }
    }
}

// One round: every copy makes one call, released together.
Call round(double sustain_seconds = 0)
{
    Header& header = *live.header;
    ++live.rounds;
    const auto sustain = static_cast<std::int64_t>(sustain_seconds * 1e9);
    header.sustain_ns.store(sustain, std::memory_order_relaxed);
    header.runs_per_call.store(live.runs_per_call, std::memory_order_relaxed);
    // The hung-copy limit counts from the end of the window.
    const std::int64_t deadline = now_ns() + sustain + static_cast<std::int64_t>(live.limit * 1e9);
    header.arrived.store(0, std::memory_order_relaxed);
    header.done.store(0, std::memory_order_relaxed);
    header.round.store(live.rounds, std::memory_order_release);
    futex_wake(header.round);
    std::string error = wait_done(deadline, sustain_seconds);
    for (int i = 0; i < live.count; ++i)
        if (live.slots[i].wrong.load(std::memory_order_relaxed))
            error += (error.empty() ? "" : "; ") + name(i) + ": wrong state after the run: " + live.slots[i].error;
    if (!error.empty()) {
        kill_all();
        return {{}, {}, error, 0};
    }
    Call call;
    const std::int64_t release = header.release_ns.load(std::memory_order_relaxed);
    call.release = static_cast<double>(release) * 1e-9;
    for (int i = 0; i < live.count; ++i) {
        const Slot& s = live.slots[i];
        const auto since_release = [release](std::int64_t ns) { return static_cast<double>(ns - release) * 1e-9; };
        call.copies.push_back({since_release(s.start_ns.load(std::memory_order_relaxed)),
                               since_release(s.end_ns.load(std::memory_order_relaxed)),
                               static_cast<double>(s.cpu_ns.load(std::memory_order_relaxed)) * 1e-9,
                               s.processor.load(std::memory_order_relaxed)});
        call.runs.push_back(s.runs.load(std::memory_order_relaxed));
    }
    return call;
}

// The processors this process may run on, in order.
std::vector<int> allowed_processors()
{
    std::vector<int> out;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return out;
    for (int p = 0; p < CPU_SETSIZE; ++p)
        if (CPU_ISSET(p, &allowed))
            out.push_back(p);
    return out;
}

// The harness's two wakers: the last copy's finish, and SIGCHLD, blocked
// for the set's life so that it waits in the signalfd (the harness runs
// the copies from one thread). Empty on success.
std::string open_waits()
{
    live.finished_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (live.finished_fd < 0)
        return std::string("could not make the copies' eventfd: ") + std::strerror(errno);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    if (sigprocmask(SIG_BLOCK, &child, &live.mask) != 0)
        return std::string("could not block SIGCHLD: ") + std::strerror(errno);
    live.ended_fd = signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
    if (live.ended_fd < 0) {
        const std::string error = std::string("could not make the copies' signalfd: ") + std::strerror(errno);
        sigprocmask(SIG_SETMASK, &live.mask, nullptr);
        return error;
    }
    return {};
}

} // namespace

std::string start(const Work& work, int count, int runs_per_call, double limit_seconds)
{
    if (const std::string error = stop(); !error.empty())
        return error;
    live.count = count;
    live.runs_per_call = runs_per_call;
    live.limit = limit_seconds;
    live.work = work;
    live.processors = allowed_processors();
    live.mapping_size = sizeof(Header) + sizeof(Slot) * static_cast<std::size_t>(count);
    live.mapping = mmap(nullptr, live.mapping_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (live.mapping == MAP_FAILED) {
        live.mapping = nullptr;
        const std::string error = std::string("could not map memory for the copies: ") + std::strerror(errno);
        kill_all();
        return error;
    }
    // A fresh anonymous mapping is zero: every word starts at round 0.
    live.header = new (live.mapping) Header{};
    live.slots = reinterpret_cast<Slot*>(static_cast<char*>(live.mapping) + sizeof(Header));
    for (int i = 0; i < count; ++i)
        new (&live.slots[i]) Slot{};
    if (const std::string error = open_waits(); !error.empty()) {
        kill_all();
        return error;
    }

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
            sigprocmask(SIG_SETMASK, &live.mask, nullptr);
            // Each copy keeps to a processor of its own, so that no two
            // share one while another is idle and none migrates mid-call.
            // Where pinning is refused the copy runs wherever it may.
            if (!live.processors.empty()) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(live.processors[static_cast<std::size_t>(i) % live.processors.size()], &one);
                sched_setaffinity(0, sizeof one, &one);
            }
            own_index = i;
            copy_main();
        }
        live.pids.push_back(pid);
    }
    // The warm-up call, untimed.
    if (const std::string error = round().error; !error.empty())
        return "in the untimed first call: " + error;
    return {};
}

bool running(const Work& work, int count, int runs_per_call)
{
    return live.count == count && live.runs_per_call == runs_per_call && live.work.call == work.call &&
           live.work.check == work.check;
}

Call call_once()
{
    if (live.count == 0)
        return {{}, {}, "no copies are running", 0};
    return round();
}

Call sustain(double seconds)
{
    if (live.count == 0)
        return {{}, {}, "no copies are running", 0};
    return round(seconds);
}

std::string stop()
{
    if (live.count == 0)
        return {};
    const std::int64_t deadline = now_ns() + static_cast<std::int64_t>(live.limit * 1e9);
    live.header->quit.store(1, std::memory_order_release);
    live.header->round.store(++live.rounds, std::memory_order_release);
    futex_wake(live.header->round);
    std::string error;
    for (std::size_t i = 0; i < live.pids.size();) {
        int status = 0;
        const pid_t pid = live.pids[i];
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) == pid) {
            if (pid > 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
                error += (error.empty() ? "" : "; ") + ending(static_cast<int>(i), status);
            live.pids[i] = -1;
            ++i;
            continue;
        }
        const std::int64_t left = deadline - now_ns();
        if (left <= 0) {
            error += (error.empty() ? "" : "; ") + name(static_cast<int>(i)) + " did not end when asked";
            break;
        }
        // Until this copy's end: SIGCHLD, or the deadline.
        pollfd ended{live.ended_fd, POLLIN, 0};
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        if (ppoll(&ended, 1, &timeout, nullptr) > 0) {
            signalfd_siginfo info{};
            while (read(live.ended_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            }
        }
    }
    kill_all();
    return error;
}

int this_copy()
{
    return own_index;
}

int count()
{
    return live.count;
}

std::uint32_t this_round()
{
    return own_round;
}

} // namespace copies
