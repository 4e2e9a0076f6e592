// What the platform layer says of this process, against the system's own
// answer.
#include "host/platform/platform.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace flyover {
namespace {

TEST(Platform, UsableProcessorsFollowsTheAffinityMask) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  EXPECT_EQ(platform::usable_processors(), static_cast<unsigned>(CPU_COUNT(&old)));
  int first = 0;
  while (!CPU_ISSET(first, &old)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(platform::usable_processors(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
}

}  // namespace
}  // namespace flyover
