// gen-csv: writes the seeded benchmark CSV file of bench/gen_csv.cc, for the
// benchmarks that drive the desktop program.
//
//   build/bench/gen-csv ROWS PATH
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gen_csv.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROWS PATH\n", argv[0]);
    return 2;
  }
  const uint64_t rows = std::strtoull(argv[1], nullptr, 10);
  if (quor_bench::generate_csv(argv[2], rows, false) == 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
