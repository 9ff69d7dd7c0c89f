// The program's main as a function the start-up test can call.
#define main pelmora_main
#include "driver/main.cpp"
