// What the CPU runs of the instruction sets the vector loops are built for, asked once.

#pragma once

// The instruction sets that the vector loops of the kit are written for.
// Each names everything its loops use, and counts only where the operating
// system also saves the registers involved. The files of a feature's loops
// are built with the compiler flags of the same instructions
// (acctkit_isa_sources in cmake/Programs.cmake).
enum class cpu_feature {
    none,          // code every CPU the program is built for runs
    avx2,          // AVX2 with BMI1 and BMI2
    avx512_vbmi2,  // AVX-512 BW and VBMI2 with POPCNT
};

// Whether this machine runs the instructions of feature. The CPU is asked on
// the first call only: in a virtual machine each question costs a trip to the
// host, and a run that needs no vector loop (a usage error, a small file)
// should not pay for it. Always true for none; always false for the others
// on a CPU other than x86-64.
[[nodiscard]] bool cpu_runs(cpu_feature feature);
