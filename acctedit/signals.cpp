#include "signals.h"

#include "interruption.h"
#include "names.h"

#include <unistd.h>

volatile std::sig_atomic_t temp_name_held = 0;

namespace {

// Only async-signal-safe calls: the main flow may be inside a stream
// operation, so the streams are left alone and _exit drops their buffers.
void signal_handler(int sig)
{
    if (temp_name_held != 0)
        unlink(temp_name);
    write_signal_message(sig == SIGINT ? ": terminated by SIGINT\n" : ": terminated by SIGTERM\n");
    _exit(3);
}

}  // namespace

bool install_signal_handlers()
{
    return set_interruption_action(signal_handler);
}

bool ignore_interruptions()
{
    return set_interruption_action(SIG_IGN);
}
