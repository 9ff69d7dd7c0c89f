// pelmora-soft-ratio: how many times as long a Whetstone run takes in the
// software extended type as in this build's hardware arithmetic (x87, or
// double in WebAssembly), with the wide integers both in the compiler's
// 128-bit integers and in 32-bit limbs. One process calls each arithmetic's
// run in turn, round after round, so that a slow spell of the host falls on
// all of them alike, and checks the state that every call leaves. No Google
// Benchmark, so that it builds for Windows and WebAssembly too.
//
//   pelmora-soft-ratio [--rounds=N]     (default 40; N >= 2)
//
// Round 1 is reported on its own ("cold": the first call of each, which in
// WebAssembly includes the engine's compiling); the ratios are each round's
// own, software over hardware, summarised over the rounds after the first,
// and the ratio of the fastest warm runs, which on a busy host is the
// steadiest of them (a run can only be slowed by others, never sped up).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/software_copies.h"
#include "bench/statistics.h"
#include "port/port.h"
#include "whetstone/state_check.h"
#include "whetstone/whetstone.h"

namespace {

struct Arithmetic {
    const char* name;
    void (*run)();
    std::string (*check)();
    std::vector<double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    long rounds = 40;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        constexpr std::string_view flag = "--rounds=";
        char* end = nullptr;
        if (arg.substr(0, flag.size()) == flag)
            rounds = std::strtol(argv[i] + flag.size(), &end, 10);
        if (end == nullptr || *end != '\0' || end == argv[i] + flag.size() || rounds < 2 || rounds > 100000) {
            std::fprintf(stderr, "usage: %s [--rounds=N]   (N from 2 to 100000)\n", argv[0]);
            return 2;
        }
    }
    port::use_extended_precision();

    std::vector<Arithmetic> all = {
        {port::arithmetic, Whetstone, check_whetstone_state, {}},
        {"software, unsigned __int128", software::Whetstone, software::check_whetstone_state, {}},
        {"software, 32-bit limbs", software_limbs::Whetstone, software_limbs::check_whetstone_state, {}},
    };
    for (long round = 0; round < rounds; ++round) {
        // Each round starts with another arithmetic, so that none always
        // follows the same one.
        for (std::size_t k = 0; k < all.size(); ++k) {
            Arithmetic& a = all[(std::size_t(round) + k) % all.size()];
            const auto start = std::chrono::steady_clock::now();
            a.run();
            const auto end = std::chrono::steady_clock::now();
            const std::string wrong = a.check();
            if (!wrong.empty()) {
                std::fprintf(stderr, "%s left a wrong state: %s\n", a.name, wrong.c_str());
                return 1;
            }
            a.seconds.push_back(std::chrono::duration<double>(end - start).count());
        }
    }

    const Arithmetic& base = all[0];
    std::printf("%ld rounds of one Whetstone run each, every state checked\n", rounds);
    std::printf("%-30s %10s %10s %10s\n", "", "cold ms", "min ms", "median ms");
    for (const Arithmetic& a : all) {
        const std::vector<double> warm(a.seconds.begin() + 1, a.seconds.end());
        std::printf("%-30s %10.2f %10.2f %10.2f\n", a.name, a.seconds[0] * 1e3, stats::minimum(warm) * 1e3,
                    stats::median(warm) * 1e3);
    }
    std::printf("times as long as %s: cold, each round's ratio over the warm rounds, fastest over fastest\n",
                base.name);
    std::printf("%-30s %10s %10s %10s %10s %10s\n", "", "cold", "min", "median", "max", "fastest");
    for (std::size_t k = 1; k < all.size(); ++k) {
        std::vector<double> ratio;
        for (long round = 1; round < rounds; ++round)
            ratio.push_back(all[k].seconds[std::size_t(round)] / base.seconds[std::size_t(round)]);
        const std::vector<double> warm(all[k].seconds.begin() + 1, all[k].seconds.end());
        const std::vector<double> base_warm(base.seconds.begin() + 1, base.seconds.end());
        std::printf("%-30s %10.3f %10.3f %10.3f %10.3f %10.3f\n", all[k].name, all[k].seconds[0] / base.seconds[0],
                    stats::minimum(ratio), stats::median(ratio), *std::max_element(ratio.begin(), ratio.end()),
                    stats::minimum(warm) / stats::minimum(base_warm));
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
