// What the platform layer says of this process, against the system's own
// answer.
#include "host/platform/platform.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace flyover {
namespace {

#ifdef _WIN32
// The mask belongs to the process, so the first set bit is tried alone, then the old mask is put
// back.
TEST(Platform, UsableProcessorsFollowsTheAffinityMask) {
  DWORD_PTR old = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &old, &system));
  // Adding one to the complement negates the mask, and the AND keeps its lowest set bit: 1100 in
  // binary gives 0100, one processor already allowed.
  DWORD_PTR first = old & (~old + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), first));
  EXPECT_EQ(platform::usable_processors(), 1u);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), old));
  if (old == system) {
    EXPECT_EQ(platform::usable_processors(), GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  }
}
#else
TEST(Platform, UsableProcessorsFollowsTheAffinityMask) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  EXPECT_EQ(platform::usable_processors(), static_cast<unsigned>(CPU_COUNT(&old)));
  // Processor 0 may be outside the allowed set, so the search takes the first one that is in it.
  int first = 0;
  while (!CPU_ISSET(first, &old)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(platform::usable_processors(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
}
#endif

}  // namespace
}  // namespace flyover
