// pelmora-bench-spoiled's benchmarks, for the harness's own test: the last
// copies of Dhrystone go wrong as PELMORA_BENCH_SPOIL says, one word for
// each of the last copies in order ("crash,state" with three copies: copy 2
// crashes, copy 3 leaves a wrong state):
//   state       leaves one item wrong after every timed call
//   first       leaves one item wrong after its untimed first call only
//   crash       crashes in its first timed call
//   hang        hangs in its first timed call
//   disturb     shares one processor of the affinity set with a busy child
// Unset, the build is the harness's own.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "bench/copies.h"
#include "bench/table_common.h"

namespace {

// This copy's word of PELMORA_BENCH_SPOIL, or empty.
std::string spoil_of_this_copy()
{
    const char* text = std::getenv("PELMORA_BENCH_SPOIL");
    if (text == nullptr)
        return {};
    std::vector<std::string> words;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        words.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    const int from_last = copies::count() - 1 - copies::this_copy();
    const int at = static_cast<int>(words.size()) - 1 - from_last;
    return at >= 0 ? words[static_cast<std::size_t>(at)] : std::string{};
}

// This copy and a child that never stops computing, both on the processor
// this copy runs on now.
void share_processor_with_busy_child()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    const pid_t parent = getpid();
    if (fork() == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(0);
        sched_setaffinity(0, sizeof one, &one);
        for (std::uint32_t spin = 0;; ++spin)
            asm volatile("" : "+r"(spin));
    }
    sched_setaffinity(0, sizeof one, &one);
}

void spoiled_drystone()
{
    static const std::string spoil = spoil_of_this_copy();
    static bool disturbed = false;
    // Round 1 is the copy's untimed first call.
    const bool first = copies::this_round() == 1;
    if (spoil == "disturb" && !disturbed) {
        share_processor_with_busy_child();
        disturbed = true;
    }
    drystone();
    if ((spoil == "state" && !first) || (spoil == "first" && first))
        Int_Glob = static_cast<std::int16_t>(Int_Glob + 1);
    else if (spoil == "crash" && !first)
        std::raise(SIGSEGV);
    else if (spoil == "hang" && !first)
        for (;;)
            pause();
}

} // namespace

namespace table {

const std::vector<method::Benchmark>& benchmarks()
{
    static const std::vector<method::Benchmark> all = {dhrystone(spoiled_drystone), whetstone()};
    return all;
}

} // namespace table
