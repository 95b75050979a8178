#pragma once

// Writes argv0 and then text to standard error with write(2) alone, as far
// as the descriptor takes it, so that a signal handler may call it while the
// main flow is inside a stream operation.
void write_signal_message(const char* text);
