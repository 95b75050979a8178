/*
 * Hands the command line to run_acctedit and returns its status.
 */
#include "acctedit.h"

int main(int argc, char** argv)
{
    return run_acctedit(argc, argv, nullptr);
}
