#include "whetstone/state_check.h"

#include <cstdint>
#include <string>

#include "check/differences.h"
#include "whetstone/whetstone.h"
#include "whetstone/whetstone_internal.h"

inline namespace PELMORA_ARITHMETIC {

std::string check_whetstone_state()
{
    namespace w = wstone;
    check::Differences d;
    // Never written: the pass count and pi/2.
    d.integer("ntimes", w::ntimes, whetstone_passes);
    d.single("pi_2", w::pi_2, 0x3FC90FDB);
    d.single("t", w::t, 0x3EFFFCB9);
    d.single("t1", w::t1, 0x3F001062);
    d.single("t2", w::t2, 0x40000000);
    const std::int16_t weights[] = {w::n1, w::n2, w::n3, w::n4, w::n5, w::n6,
                                    w::n7, w::n8, w::n9, w::n10, w::n11};
    const std::int16_t expected_weights[] = {0, 120, 140, 3450, 0, 2100, 320, 8990, 6160, 0, 930};
    const char* const names[] = {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11"};
    for (int n = 0; n < 11; ++n)
        d.integer(names[n], weights[n], expected_weights[n]);
    // Module 1 (weight 0: its stores alone).
    d.single("x1", w::x1, 0x3F800000);
    d.single("x2", w::x2, 0xBF800000);
    d.single("x3", w::x3, 0xBF800000);
    d.single("x4", w::x4, 0xBF800000);
    // Module 10 leaves j and k, module 9 l and e1[1] to e1[3]; e1[4] holds
    // module 3's last value (which rests on module 2's), y and z hold
    // module 8's, and x module 11's (module 8's x is overwritten). The same
    // bits in every arithmetic: double departs from the 64-bit rule only in
    // log, on arguments the run never passes, and the model's table tests
    // each module's state, x included, in every build.
    d.integer("j", w::j, 2);
    d.integer("k", w::k, 3);
    d.integer("l", w::l, 3);
    d.single("e1[0]", w::e1[0], 0x00000000);
    d.single("e1[1]", w::e1[1], 0x40400000);
    d.single("e1[2]", w::e1[2], 0x40000000);
    d.single("e1[3]", w::e1[3], 0x40400000);
    d.single("e1[4]", w::e1[4], 0xBF8D3234);
    d.single("y", w::y, 0x3F0C9262);
    d.single("z", w::z, 0x3F0C92FC);
    d.single("x", w::x, 0x3F559D17);
    return d.report();
}

} // namespace PELMORA_ARITHMETIC
