// The REXX function that the runner offers to scripts.

#pragma once

#include <rexxsaa.h>

// The value by which an external function reports an incorrect call, which
// the interpreter turns into REXX error 40 in the script.
constexpr ULONG incorrect_call = 40;

// The external function SysGetPPid(): puts the process ID of the runner's
// parent, in decimal digits, into result and returns 0. Writes into the
// buffer that result supplies only as far as its length; when it is missing
// or too small, puts a new one from RexxAllocateMemory in its place, which
// the interpreter frees. Returns incorrect_call, result untouched, for a call
// with arguments, a missing result or a failed allocation.
ULONG APIENTRY SysGetPPid(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
