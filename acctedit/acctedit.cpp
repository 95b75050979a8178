// acctedit's run from its command line to its exit status.

#include "acctedit.h"
#include "argv0.h"
#include "command_line.h"
#include "hash.h"
#include "password_line.h"
#include "replace.h"
#include "standard_descriptors.h"
#include "update_pass.h"

#include <cstdlib>

namespace {

// Returns true when the entry the run would write can be used; otherwise
// reports why not. Checked before any file is touched: a new name that would
// not read back, or a new password (null: none) that no server could check.
[[nodiscard]] bool entry_usable(UpdateMode mode, const char* user, const char* new_password)
{
    if (mode == UpdateMode::add && !fits_password_file(user)) {
        log("invalid user name '%s' - aborted", user);
        return false;
    }
    if (new_password != nullptr && !fits_crypt(new_password)) {
        log("password too long for user '%s' - aborted", user);
        return false;
    }
    return true;
}

// Carries out the update of mode for user. Returns true when "passwd" holds
// the new contents; every failure has been reported.
[[nodiscard]] bool update_password_file(UpdateMode mode, const char* user,
                                        const Passwords& passwords, NormalLineScan scan)
{
    const char* new_password =
        mode == UpdateMode::add ? passwords.password : passwords.new_password;
    if (!entry_usable(mode, user, new_password))
        return false;
    char new_hash[hash_size + 1] = "";
    if (new_password != nullptr && !hash_new_password(new_password, new_hash))
        return false;
    const UpdateRequest request{mode, user, passwords.password, new_hash, scan};

    RunFiles files;
    if (!(open_run_files(mode, files) && update_pass(files.passwd, files.temp, request))) {
        discard_temp_file(files);
        return false;
    }
    return replace_password_file(files);
}

}  // namespace

int run_acctedit(int argc, char** argv, NormalLineScan scan)
{
    argv0 = program_name(argc > 0 ? argv[0] : "acctedit");
    // A closed standard stream would let a file of this run take its number
    // and receive the messages meant for it.
    if (!open_standard_descriptors() || !install_interruption_handlers())
        return 1;

    const UpdateMode mode = choose_mode(argc, argv);
    if (mode == UpdateMode::none) {
        usage();
        return 2;
    }
    // Other local users can read the command line while the run waits for
    // the lock and works; the passwords leave it first.
    Passwords passwords;
    if (!take_passwords(mode, argv, passwords))
        return 1;
    const bool replaced = update_password_file(mode, argv[2], passwords, scan);
    std::free(passwords.copy);
    return replaced ? 0 : 1;
}
