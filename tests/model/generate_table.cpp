// Writes the model's expected bits for the program's table-driven test: for
// each routine the pass's arguments, the edges and samples of the pass's
// range, the working range and the whole finite range; log10's unrounded
// sums; the unit's state after the entry and after each module. Text in
// hexadecimal, so that the byte order of whoever reads it cannot matter.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "tests/model/model.h"

namespace {

void put_state(std::FILE* out, const char* label, const model::State& s)
{
    std::fprintf(out, "S %s %08X %08X %08X %08X %08X %08X %08X %08X %08X %08X", label, unsigned(s.x1),
                 unsigned(s.x2), unsigned(s.x3), unsigned(s.x4), unsigned(s.x), unsigned(s.y), unsigned(s.z),
                 unsigned(s.t), unsigned(s.t1), unsigned(s.t2));
    for (auto e : s.e1)
        std::fprintf(out, " %08X", unsigned(e));
    std::fprintf(out, " %d %d %d\n", int(s.j), int(s.k), int(s.l));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "# Expected bits from the reference model (MPFR, %d-bit extended steps)\n",
                 model::precision());
    std::uint64_t seed = 1;
    for (auto r : model::routines) {
        auto args = model::pass_arguments(r);
        for (auto f : model::edge_arguments(r))
            args.push_back(f);
        const auto pass = model::pass_range(r), working = model::working_range(r);
        for (auto f : model::random_between(pass.lo, pass.hi, 1000, seed++))
            args.push_back(f);
        for (auto f : model::random_between(working.lo, working.hi, 1000, seed++))
            args.push_back(f);
        for (auto f : model::random_finite(1000, seed++))
            args.push_back(f);
        const auto focus = model::focus_range(r);
        for (auto f : model::random_between(focus.lo, focus.hi, 1000, seed++))
            args.push_back(f);
        for (auto f : model::random_between(focus.lo, focus.hi, 1000, seed++))
            args.push_back(f | 0x80000000u);
        for (auto f : args) {
            if (r == model::Routine::log10) {
                const auto w = model::log10_wide(f);
                std::fprintf(out, "W %08X %08X %d %" PRId32 " %016" PRIX64 "\n", unsigned(f),
                             unsigned(model::log10(f)), int(w.negative), w.exponent, w.significand);
            } else {
                std::fprintf(out, "R %s %08X %08X\n", model::name(r), unsigned(f), unsigned(model::evaluate(r, f)));
            }
        }
    }
    for (const model::Module_Run* run : model::module_runs)
        model::run_modules(*run, [&](const std::string& label, const model::State& s) {
            put_state(out, label.c_str(), s);
        });
    std::fprintf(out, "E\n"); // the end: a truncated file shows
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
