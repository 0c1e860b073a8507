// Export then import, cycle after cycle, gives back the same cells in the
// same order with no row added, for random sheets under every export choice.
#include <gtest/gtest.h>

#include <filesystem>

#include "round_trip.h"

namespace quor::round_trip {
namespace {

// Fixture that gives each test one CSV path in the system temp directory; the process id in the
// name keeps concurrent test processes from sharing the file.
class RoundTripTest : public ::testing::Test {
 protected:
  // Removes the file after every test, so each test starts without a file left by the one before.
  void TearDown() override { std::filesystem::remove(path_); }
  const std::string path_ =
      (std::filesystem::temp_directory_path() / ("quor-round-trip-" + std::to_string(getpid()) + ".csv")).string();
};

TEST_F(RoundTripTest, RandomCellsComeBackUnderEveryChoice) {
  const std::vector<ExportChoice>& choices = every_choice();
  for (size_t c = 0; c < choices.size(); ++c) {
    // Every cycle uses the same choice, CYCLES times; check_round_trip returns an empty string
    // when the cells come back and a failure text otherwise.
    const std::vector<ExportChoice> cycle(CYCLES, choices[c]);
    for (uint64_t seed = 1; seed <= 30; ++seed) {
      // The seed packs the draw number above the choice index, for example seed 3 with choice 2
      // gives 3 << 8 | 2 = 770, so each pair of seed and choice draws its own sheet.
      Draws d(seed << 8 | c);
      const Cells cells = draw_cells(d, cycle);
      ASSERT_EQ(check_round_trip(cells, cycle, path_), "") << "seed " << seed;
    }
  }
}

TEST_F(RoundTripTest, CyclesThatChangeTheChoice) {
  for (uint64_t seed = 1; seed <= 100; ++seed) {
    Draws d(seed);
    const std::vector<ExportChoice> cycle = draw_cycle(d);
    const Cells cells = draw_cells(d, cycle);
    ASSERT_EQ(check_round_trip(cells, cycle, path_), "") << "seed " << seed;
  }
}

TEST_F(RoundTripTest, EmptySheetsAndEmptyLastRows) {
  const Cells cases[] = {{}, {{""}}, {{"a"}, {""}}, {{"a", "b"}, {"", ""}, {"", ""}}, {{""}, {""}, {""}}};
  for (const ExportChoice& choice : every_choice()) {
    const std::vector<ExportChoice> cycle(CYCLES, choice);
    for (Cells cells : cases) {
      // Under a legacy choice the first cell is set to LEGACY_FIRST_CELL; the empty sheet has no
      // first cell and is left as it is.
      if (legacy(choice) && !cells.empty()) cells[0][0] = LEGACY_FIRST_CELL;
      ASSERT_EQ(check_round_trip(cells, cycle, path_), "");
    }
  }
}

TEST_F(RoundTripTest, LargeSheetsWithRecordsAcrossBatches) {
  for (const ExportChoice& choice : every_choice()) {
    const std::vector<ExportChoice> cycle(CYCLES, choice);
    // A fixed seed gives the same large draw for every choice.
    Draws d(7);
    const Cells cells = draw_cells(d, cycle, 2000, 3);
    ASSERT_EQ(check_round_trip(cells, cycle, path_), "");
  }
}

}  // namespace
}  // namespace quor::round_trip
