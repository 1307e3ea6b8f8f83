// What every benchmark program says first: figures from a build with the
// sanitizers or without optimisation (the CI preset's build-ci/) say nothing
// about the program's speed. Build the benchmarks with `cmake -S . -B build`.
#pragma once

#include <cstdio>

namespace orvanta::bench {

inline void WarnIfNotARealBuild() {
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__) || !defined(NDEBUG)
  std::fprintf(stderr,
               "WARNING: this benchmark was built with sanitizers, assertions or without "
               "optimisation; its figures do not measure the program (build it with "
               "`cmake -S . -B build`).\n");
#endif
}

}  // namespace orvanta::bench
