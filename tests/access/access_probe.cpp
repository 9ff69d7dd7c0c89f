// The benchmark code under lackey, in runs short enough to trace every
// access: linked from the same libraries as the program, so its functions
// are the same object code. Its debug information says where each volatile
// local lives in its function's frame.
//   access_probe dhrystone      the whole Dhrystone run, drystone()
//   access_probe passes N       the run's set-up (Run_Set_Up), then N passes
//                               of its body (Run_Pass)
//   access_probe whetstone N    the Whetstone run with N passes
#include <cstdlib>
#include <cstring>

#include "dhrystone/dhrystone.h"
#include "dhrystone/dhrystone_internal.h"
#include "whetstone/whetstone.h"
#include "whetstone/whetstone_internal.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "dhrystone") == 0) {
        drystone();
        return EXIT_SUCCESS;
    }
    if (argc == 3 && std::strcmp(argv[1], "passes") == 0) {
        Pass_Locals L{}; // named as drystone() names its own
        Run_Set_Up(L);
        const long passes = std::atol(argv[2]);
        L.Run_Index = 1;
        while (L.Run_Index <= passes) {
            Run_Pass(L);
            L.Run_Index = L.Run_Index + 1;
        }
        return EXIT_SUCCESS;
    }
    if (argc == 3 && std::strcmp(argv[1], "whetstone") == 0) {
        wstone::ntimes = static_cast<std::int16_t>(std::atoi(argv[2]));
        Whetstone();
        return EXIT_SUCCESS;
    }
    return EXIT_FAILURE;
}
