// Export then import gives back the same cells in the same order, for random
// sheets under every export choice.
#include <gtest/gtest.h>

#include <filesystem>

#include "round_trip.h"

namespace quor::round_trip {
namespace {

class RoundTripTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path_); }
  const std::string path_ =
      (std::filesystem::temp_directory_path() / ("quor-round-trip-" + std::to_string(getpid()) + ".csv")).string();
};

TEST_F(RoundTripTest, RandomCellsComeBackUnderEveryChoice) {
  const std::vector<ExportChoice>& choices = every_choice();
  for (size_t c = 0; c < choices.size(); ++c) {
    for (uint64_t seed = 1; seed <= 30; ++seed) {
      Draws d(seed << 8 | c);
      const Cells cells = draw_cells(d, choices[c]);
      ASSERT_EQ(check_round_trip(cells, choices[c], path_), "") << "seed " << seed;
    }
  }
}

TEST_F(RoundTripTest, LargeSheetsWithRecordsAcrossBatches) {
  for (const ExportChoice& choice : every_choice()) {
    Draws d(7);
    const Cells cells = draw_cells(d, choice, 2000, 3);
    ASSERT_EQ(check_round_trip(cells, choice, path_), "");
  }
}

}  // namespace
}  // namespace quor::round_trip
