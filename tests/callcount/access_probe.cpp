// The benchmark code under lackey, in runs short enough to trace every
// access: linked from the same libraries as the program, so its functions
// are the same object code.
//   access_probe dhrystone      the whole Dhrystone run, drystone()
//   access_probe passes N       N passes of the run's body (Run_Pass) after
//                               the run's own set-up, done here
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
        // What drystone() sets up before its first pass.
        Next_Ptr_Glob = &Rec2;
        Ptr_Glob = &Rec1;
        Rec1.Ptr_Comp = &Rec2;
        Rec1.Discr = Ident_1;
        Rec1.variant.var_1.Enum_Comp = Ident_3;
        Rec1.variant.var_1.Int_Comp = 40;
        std::strcpy(Rec1.variant.var_1.Str_Comp, "DHRYSTONE PROGRAM, SOME STRING");
        Arr_2_Glob[8][7] = 10;
        Pass_Locals locals{};
        std::strcpy(locals.Str_1_Loc, "DHRYSTONE PROGRAM, 1'ST STRING");
        const long passes = std::atol(argv[2]);
        locals.Run_Index = 1;
        while (locals.Run_Index <= passes) {
            Run_Pass(locals);
            locals.Run_Index = locals.Run_Index + 1;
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
