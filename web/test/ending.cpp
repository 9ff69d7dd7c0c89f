// Test builds of the page's program that end otherwise than the program
// does, so that the page test sees how the page shows it: both write the
// opening lines, then one returns status 3 and the other aborts.
#include <cstdio>
#include <cstdlib>

int main()
{
    std::puts("Pelmora companion...");
    std::puts("Please wait...");
    std::fflush(stdout);
#if defined(PELMORA_ENDING_ABORT)
    std::abort();
#else
    return 3;
#endif
}
