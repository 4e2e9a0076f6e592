// Shared memory segments (host/platform) as the X server sees them: the
// same bytes mapped by the segment's id, kept while it has them after the
// removal, and none left once both sides let go, however they let go.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/platform/platform.h"

namespace {

using flyover::platform::SharedSegment;

bool exists(int id) {
  shmid_ds info{};
  return shmctl(id, IPC_STAT, &info) == 0;
}

TEST(SharedSegment, TheOtherSideSeesTheBytesUntilItLetsGo) {
  SharedSegment s;
  std::string error;
  ASSERT_TRUE(flyover::platform::open_shared_segment(1 << 20, s, error)) << error;
  ASSERT_NE(s.address, nullptr);
  void* other = shmat(s.id, nullptr, SHM_RDONLY);
  ASSERT_NE(other, reinterpret_cast<void*>(-1)) << std::strerror(errno);
  std::memset(s.address, 0x5A, 1 << 20);
  const int id = s.id;
  flyover::platform::remove_shared_segment(s);
  flyover::platform::close_shared_segment(s);
  EXPECT_EQ(s.address, nullptr);
  // Removed and unmapped here, yet still the other side's.
  EXPECT_EQ(static_cast<const unsigned char*>(other)[(1 << 20) - 1], 0x5A);
  EXPECT_TRUE(exists(id));
  shmdt(other);
  EXPECT_FALSE(exists(id));
}

TEST(SharedSegment, ClosedUnremovedIsGoneToo) {
  SharedSegment s;
  std::string error;
  ASSERT_TRUE(flyover::platform::open_shared_segment(4096, s, error)) << error;
  const int id = s.id;
  EXPECT_TRUE(exists(id));
  flyover::platform::close_shared_segment(s);
  EXPECT_FALSE(exists(id));
  EXPECT_EQ(s.id, -1);
}

TEST(SharedSegment, ASizeTheSystemRefusesIsAnError) {
  SharedSegment s;
  std::string error;
  EXPECT_FALSE(flyover::platform::open_shared_segment(SIZE_MAX, s, error));
  EXPECT_EQ(s.address, nullptr);
  EXPECT_NE(error.find("shmget"), std::string::npos) << error;
}

}  // namespace
