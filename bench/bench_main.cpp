// Runs the benchmarks and prints every figure beside its floor; with
// --doc PATH, also writes their tables there; with --program PATH, runs that
// build of the program instead of this one; with --packaged PATH, measures
// that build, made as the Debian package makes it, beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "performance_doc.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string doc;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--doc") doc = argv[i + 1];
    if (std::string_view(argv[i]) == "--program") tavo::bench::ProgramPath() = argv[i + 1];
    if (std::string_view(argv[i]) == "--packaged") tavo::bench::PackagedPath() = argv[i + 1];
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%s", tavo::bench::FiguresText().c_str());
  if (doc.empty()) return 0;
  if (!tavo::bench::WritePerformanceDoc(doc)) {
    std::fprintf(stderr, "cannot write %s\n", doc.c_str());
    return 1;
  }
  std::printf("wrote %s\n", doc.c_str());
  return 0;
}
