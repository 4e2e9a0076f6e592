// The file promises the hosts build on, kept by each platform's own means:
// which file a name is, reads that leave a writer where it was, temporaries
// removed while still open, replacements in one step, and names outside
// ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace flyover {
namespace {

namespace fs = std::filesystem;
namespace os = platform;

// A directory of the test's own, removed with what is left in it.
class Scratch {
 public:
  Scratch() {
    std::string probe = (fs::temp_directory_path() / "flyover-files-XXXXXX").string();
    const int fd = os::create_temporary(probe);
    if (fd < 0) return;
    os::close_descriptor(fd);
    os::remove_file(probe);
    std::error_code ec;
    if (fs::create_directory(os::utf8_path(probe), ec)) dir_ = probe;
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(os::utf8_path(dir_), ec);
  }
  bool made() const { return !dir_.empty(); }
  std::string operator/(const std::string& name) const {
    return (os::utf8_path(dir_) / os::utf8_path(name)).string();
  }

 private:
  std::string dir_;
};

#define NEED_SCRATCH(s) \
  if (!(s).made()) GTEST_SKIP() << "no scratch directory could be made"

std::string contents(const std::string& path) {
  std::ifstream in(os::utf8_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_all(int fd, const std::string& text) {
  return os::write_some(fd, text.data(), text.size()) == static_cast<long>(text.size());
}

TEST(PlatformFiles, TwoNamesOfOneFileAreOneFileAndADescriptorIsItsFile) {
  Scratch s;
  NEED_SCRATCH(s);
  const int fd = os::create_new(s / "a");
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_all(fd, "abc"));
  const int other = os::create_new(s / "b");
  ASSERT_GE(other, 0);
  os::FileStatus by_name, by_other_name, by_descriptor, b;
  ASSERT_TRUE(os::file_status(s / "a", by_name));
  ASSERT_TRUE(os::file_status(s / "./a", by_other_name));
  ASSERT_TRUE(os::descriptor_status(fd, by_descriptor));
  ASSERT_TRUE(os::file_status(s / "b", b));
  EXPECT_EQ(by_name.kind, os::FileKind::regular);
  EXPECT_EQ(by_name.size, 3);
  for (const os::FileStatus* same : {&by_other_name, &by_descriptor}) {
    EXPECT_EQ(same->volume, by_name.volume);
    EXPECT_EQ(same->index, by_name.index);
  }
  EXPECT_FALSE(b.volume == by_name.volume && b.index == by_name.index);
  os::FileStatus dir;
  ASSERT_TRUE(os::file_status(s / ".", dir));
  EXPECT_EQ(dir.kind, os::FileKind::directory);
  EXPECT_FALSE(os::file_status(s / "missing", dir));
  EXPECT_EQ(errno, ENOENT);
  os::close_descriptor(fd);
  os::close_descriptor(other);
}

// The .mp4 muxer reads its file back through the descriptor it writes, and
// goes on writing where it was.
TEST(PlatformFiles, ReadAtLeavesThePositionWhereItWas) {
  Scratch s;
  NEED_SCRATCH(s);
  std::string temp = s / "t.XXXXXX";
  const int fd = os::create_temporary(temp);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_all(fd, "0123456789"));
  char got[4] = {};
  EXPECT_EQ(os::read_at(fd, got, 3, 2), 3);
  EXPECT_EQ(std::string(got, 3), "234");
  EXPECT_EQ(os::position(fd), 10);
  EXPECT_EQ(os::read_at(fd, got, 3, 8), 2);
  EXPECT_EQ(os::read_at(fd, got, 3, 10), 0);
  EXPECT_EQ(os::position(fd), 10);
  ASSERT_TRUE(write_all(fd, "ab"));
  // Cut back as a failed trace write is: the position is the caller's.
  ASSERT_TRUE(os::cut_to(fd, 4));
  EXPECT_EQ(os::position(fd), 12);
  ASSERT_TRUE(os::set_position(fd, 4));
  ASSERT_TRUE(write_all(fd, "x"));
  os::close_descriptor(fd);
  EXPECT_EQ(contents(temp), "0123x");
}

TEST(PlatformFiles, AWriteOnlyDescriptorIsOpenedAgainForReading) {
  Scratch s;
  NEED_SCRATCH(s);
  const int fd = os::create_new(s / "w");
  ASSERT_GE(fd, 0);
  os::Access access;
  ASSERT_TRUE(os::descriptor_access(fd, access));
  EXPECT_FALSE(access.readable);
  EXPECT_FALSE(access.appends);
  ASSERT_TRUE(write_all(fd, "written"));
  const int again = os::open_for_reading_again(fd);
  ASSERT_GE(again, 0);
  ASSERT_TRUE(os::descriptor_access(again, access));
  EXPECT_TRUE(access.readable);
  char got[8] = {};
  EXPECT_EQ(os::read_at(again, got, sizeof got, 0), 7);
  EXPECT_EQ(std::string(got, 7), "written");
  EXPECT_EQ(os::position(fd), 7);
  os::close_descriptor(again);
  os::close_descriptor(fd);
  // A new file, not one opened over the old.
  EXPECT_LT(os::create_new(s / "w"), 0);
  EXPECT_EQ(errno, EEXIST);
}

TEST(PlatformFiles, TemporariesHaveNamesOfTheirOwnAndGoWhileStillOpen) {
  Scratch s;
  NEED_SCRATCH(s);
  std::vector<std::string> names;
  std::vector<int> fds;
  for (int i = 0; i < 3; ++i) {
    names.push_back(s / ".frame.png.XXXXXX");
    fds.push_back(os::create_temporary(names.back()));
    ASSERT_GE(fds.back(), 0);
    EXPECT_EQ(names.back().find("XXXXXX"), std::string::npos) << names.back();
    os::FileStatus st;
    EXPECT_TRUE(os::file_status(names.back(), st)) << names.back();
  }
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
  // As a signal's handler removes them, on whatever thread, while the run
  // still writes.
  EXPECT_TRUE(os::remove_file(names[0]));
  os::remove_file_in_handler(names[1].c_str());
  EXPECT_TRUE(write_all(fds[0], "still open"));
  // Windows may keep the name until the last handle goes, as the ending
  // process closes them.
  for (int fd : fds) os::close_descriptor(fd);
  os::FileStatus st;
  EXPECT_FALSE(os::file_status(names[0], st));
  EXPECT_FALSE(os::file_status(names[1], st));
  EXPECT_TRUE(os::file_status(names[2], st));
  std::string bad = s / "no-marks";
  EXPECT_LT(os::create_temporary(bad), 0);
  EXPECT_EQ(errno, EINVAL);
}

TEST(PlatformFiles, AReplacementTakesTheNameInOneStep) {
  Scratch s;
  NEED_SCRATCH(s);
  const int old = os::create_new(s / "target");
  ASSERT_GE(old, 0);
  ASSERT_TRUE(write_all(old, "old"));
  os::close_descriptor(old);
  std::string temp = s / ".target.XXXXXX";
  const int fd = os::create_temporary(temp);
  ASSERT_GE(fd, 0);
  // Written through a stream as the image writers write: bytes as they are.
  FILE* stream = os::stream_for(fd);
  ASSERT_NE(stream, nullptr);
  std::fputs("new\nlines\n", stream);
  ASSERT_EQ(std::fclose(stream), 0);
  ASSERT_TRUE(os::replace_file(temp, s / "target"));
  EXPECT_EQ(contents(s / "target"), "new\nlines\n");
  os::FileStatus st;
  EXPECT_FALSE(os::file_status(temp, st));
  // Onto a name not taken yet.
  std::string second = s / ".fresh.XXXXXX";
  const int fresh = os::create_temporary(second);
  ASSERT_GE(fresh, 0);
  os::close_descriptor(fresh);
  EXPECT_TRUE(os::replace_file(second, s / "fresh"));
  EXPECT_TRUE(os::file_status(s / "fresh", st));
}

#ifdef _WIN32
// On Windows the read-only attribute is what a file's mode is on Linux: a
// file with it is neither written nor replaced, and the attribute is left.
TEST(PlatformFiles, AReadOnlyFileIsNeitherWrittenNorReplaced) {
  Scratch s;
  NEED_SCRATCH(s);
  const int fd = os::create_new(s / "kept");
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_all(fd, "kept"));
  os::close_descriptor(fd);
  fs::permissions(os::utf8_path(s / "kept"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(os::user_may_write(s / "kept"));
  EXPECT_EQ(errno, EACCES);
  std::string temp = s / ".kept.XXXXXX";
  const int t = os::create_temporary(temp);
  ASSERT_GE(t, 0);
  ASSERT_TRUE(write_all(t, "new"));
  os::close_descriptor(t);
  EXPECT_FALSE(os::replace_file(temp, s / "kept"));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(contents(s / "kept"), "kept");
  EXPECT_TRUE(os::user_may_write(temp));
  EXPECT_TRUE(os::user_may_add_to(s / "."));
  fs::permissions(os::utf8_path(s / "kept"), fs::perms::owner_write, fs::perm_options::add);
}
#endif

// Names as UTF-8 strings, whatever the platform spells them with.
TEST(PlatformFiles, NamesOutsideAsciiAreTheNamesGiven) {
  Scratch s;
  NEED_SCRATCH(s);
  const std::string names[] = {"\xc3\xa9t\xc3\xa9.gif", "\xe6\x97\xa5\xe6\x9c\xac.png",
                               "\xf0\x9f\x9b\xa9.trace",
                               "\xd0\x9f\xd0\xbe\xd0\xbb\xd1\x91\xd1\x82"};
  for (const std::string& name : names) {
    EXPECT_EQ(os::utf8_path(name).string(), name);
    const int fd = os::create_new(s / name);
    ASSERT_GE(fd, 0) << name;
    os::close_descriptor(fd);
    os::FileStatus st;
    EXPECT_TRUE(os::file_status(s / name, st)) << name;
    std::string temp = s / ("." + name + ".XXXXXX");
    const int t = os::create_temporary(temp);
    ASSERT_GE(t, 0) << name;
    ASSERT_TRUE(write_all(t, name));
    os::close_descriptor(t);
    EXPECT_TRUE(os::replace_file(temp, s / name)) << name;
    EXPECT_EQ(contents(s / name), name);
  }
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(os::utf8_path(s / ".")))
    listed.push_back(entry.path().filename().string());
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected(std::begin(names), std::end(names));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST(PlatformFiles, NamesHaveALengthLimitAndLibrariesNameTheirFile) {
  Scratch s;
  NEED_SCRATCH(s);
  EXPECT_GE(os::longest_name(s / "."), 255u);
  const std::string file = os::library_file_name("flyover-none", 1);
  std::string error;
  EXPECT_EQ(os::open_library(file, error), nullptr);
  EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
}

}  // namespace
}  // namespace flyover
