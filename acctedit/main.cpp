// acctedit OPTION username password [new_password]: keeps the password file "passwd".

#include "acctedit.h"

int main(int argc, char** argv)
{
    return run_acctedit(argc, argv, nullptr);
}
