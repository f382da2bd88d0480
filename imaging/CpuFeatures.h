#pragma once
// Which vector kernels this processor can run. The pixel loops pick theirs at run time, so
// the build itself stays free of machine-specific flags.

// True when the AVX2 kernels may be used: the processor has AVX2 and they were not switched off.
bool UseAvx2Kernels();

// Switches the vector kernels off (false) or back to what the processor offers (true), so that
// tests and benchmarks can compare them with the portable loops.
void SetVectorKernelsAllowed(bool allowed);
