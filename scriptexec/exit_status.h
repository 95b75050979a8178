#pragma once

// Returns the exit status that carries the return code in run_status (a
// RunStatus other than abnormal_end): codes 0 to 254 unchanged, 255 for any
// code an exit status cannot carry, so that no failure is cut to 0.
[[nodiscard]] int exit_status(int run_status);
