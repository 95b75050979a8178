// scriptexec rexx-script [arguments...]: runs a REXX script with the
// arguments of its own command line and exits with the script's return code.

#include "scriptexec.h"

int main(int argc, char* argv[])
{
    return run_scriptexec(argc, argv);
}
