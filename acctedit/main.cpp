#include "argv0.h"
#include "diagnostics.h"
#include "hash.h"
#include "lock.h"
#include "names.h"
#include "options.h"
#include "password_file.h"
#include "password_line.h"
#include "replace.h"
#include "signals.h"
#include "standard_descriptors.h"
#include "temp_file.h"
#include "update_pass.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    argv0 = program_name(argc > 0 ? argv[0] : "acctedit");
    // A closed standard stream would let a file of this run take its number
    // and receive the messages meant for it.
    if (!open_standard_descriptors() || !install_signal_handlers())
        return 1;

    const UpdateMode mode = choose_mode(argc, argv);
    if (mode == UpdateMode::none) {
        usage();
        return 2;
    }
    UpdateRequest request{mode, argv[2], argv[3], {}};

    // Refused before any file is touched: such an entry would not read back.
    if (mode == UpdateMode::add && !fits_password_file(request.user)) {
        log("invalid user name '%s' - aborted", argv[2]);
        return 1;
    }
    std::string new_hash;
    if (mode != UpdateMode::remove) {
        if (!hash_new_password(mode == UpdateMode::add ? argv[3] : argv[4], new_hash))
            return 1;
        request.new_hash = new_hash;
    }

    const int lock = lock_directory();
    std::FILE* passwd = nullptr;
    std::FILE* temp = nullptr;
    int status = -1;
    if (open_password_file(mode, passwd)) {
        temp = create_temp_file();
        if (temp == nullptr)
            std::perror(temp_name);
        else
            status = update_pass(passwd, temp, request);
    }
    status = replace_password_file(status, temp, passwd);
    unlock_directory(lock);
    return status < 0 ? 1 : 0;
}
