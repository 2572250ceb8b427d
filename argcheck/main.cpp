// argcheck count [argument ...]: exits with 0 when count further arguments follow the
// count, else with 1. Prints nothing.
#include "argcheck/argcount.h"

int main(int argc, char** argv) { return argcheck::exitCode(argcheck::commandTail(argc, argv)); }
