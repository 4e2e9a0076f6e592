#include <gtest/gtest.h>

#include <vector>

#include "host/input/typematic.h"

namespace flyover {
namespace {

// The passes (1-based, counted from the press) on which each key repeats.
std::vector<std::vector<int>> repeats(Typematic& t, int passes, int keys,
                                      const std::vector<std::pair<int, int>>& let_go = {}) {
  std::vector<std::vector<int>> out(static_cast<size_t>(keys));
  for (int p = 1; p <= passes; ++p) {
    for (auto [when, key] : let_go)
      if (when == p) t.let_go(key);
    t.pass([&](int key) { out[static_cast<size_t>(key)].push_back(p); });
  }
  return out;
}

TEST(Typematic, RepeatsAfterHalfASecondThenTenTimesASecond) {
  Typematic t;
  t.hold(0);
  t.hold(0);  // a second hold of a held key changes nothing
  EXPECT_EQ(repeats(t, 56, 1), (std::vector<std::vector<int>>{{35, 42, 49, 56}}));
}

TEST(Typematic, KeysRepeatOnTheirOwnClocksAndStopWhenLetGo) {
  Typematic t;
  t.hold(0);
  auto first = repeats(t, 10, 2);
  t.hold(1);
  // Key 0 went down 10 passes before key 1; key 1 is let go before its first repeat.
  auto rest = repeats(t, 40, 2, {{30, 1}});
  EXPECT_EQ(first, (std::vector<std::vector<int>>{{}, {}}));
  EXPECT_EQ(rest, (std::vector<std::vector<int>>{{25, 32, 39}, {}}));
  t.let_go_all();
  EXPECT_EQ(repeats(t, 100, 2), (std::vector<std::vector<int>>{{}, {}}));
  // Held again, it starts its delay afresh.
  t.hold(1);
  EXPECT_EQ(repeats(t, 35, 2), (std::vector<std::vector<int>>{{}, {35}}));
}

}  // namespace
}  // namespace flyover
