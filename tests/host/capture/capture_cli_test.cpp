// flyover-capture run as a user runs it: recording beside the trace, the
// progress and timing lines, and refusing bad input without leaving litter.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/image_files.h"

namespace flyover {
namespace {

using test::ScratchDir;
namespace fs = std::filesystem;

// A shell command line's status and stdout; its stderr is shown with the
// test's output.
test::Ran shell(const std::string& command) {
  test::Ran r = test::sh(".", command);
  std::cerr << r.err;
  return r;
}

const std::string kTool = FLYOVER_CAPTURE;

// Regular files under `dir`, by path relative to it, with their contents.
std::map<std::string, std::string> files_under(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    out[fs::relative(e.path(), dir).string()] = s.str();
  }
  return out;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// Whether `text` from `at` on starts with `pattern`, where '#' stands for
// one or more digits; sets `end` to where the match ends.
bool matches_at(const std::string& text, size_t at, const std::string& pattern, size_t& end) {
  for (char p : pattern) {
    if (p == '#') {
      const size_t first = at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      if (at == first) return false;
    } else if (at >= text.size() || text[at++] != p) {
      return false;
    }
  }
  end = at;
  return true;
}

bool matches(const std::string& text, const std::string& pattern) {
  size_t end = 0;
  return matches_at(text, 0, pattern, end) && end == text.size();
}

bool contains(const std::string& text, const std::string& pattern) {
  size_t end = 0;
  for (size_t at = 0; at < text.size(); ++at)
    if (matches_at(text, at, pattern, end)) return true;
  return false;
}

// What a shell command line wrote and how it ended, run in `dir`.
struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome run_in(const fs::path& dir, const std::string& line) {
  ScratchDir io;
  Outcome o;
  const std::string command =
      "cd '" + dir.string() + "' && ( " + line + " ) >" + (io / "out") + " 2>" + (io / "err");
  const int status = std::system(command.c_str());
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = files_under(io.path)["out"];
  o.err = files_under(io.path)["err"];
  return o;
}

std::string read_link(const fs::path& link) {
  std::error_code ec;
  const fs::path to = fs::read_symlink(link, ec);
  return ec ? std::string() : to.string();
}

// Bad input of every kind: status 2 where it is refused before the run, 1
// where a write fails during it, a message that names the option and the
// value or path at fault, nothing on stdout, and no file written or
// replaced. Each runs in a scratch directory `{d}` holding a regular file
// `file`, an old `old.gif` and a key script going backwards; `shell` wraps
// the run (`{run}`) where the case needs a pipe, a limit or a redirection.
TEST(CaptureCli, BadInputIsRefusedWithoutLeavingFiles) {
  struct Case {
    const char* args;
    const char* message;
    const char* shell = "{run}";
    int status = 2;
  };
  const char* const kFileTooBig = "trap '' XFSZ; ulimit -f 20; exec {run}";  // 10 KiB
  const Case cases[] = {
      // What CLI11 refuses.
      {"--bogus", "unknown option '--bogus' (see --help)"},
      {"--FRAMES 5", "--FRAMES"},
      {"--frames 5 extra", "unexpected argument 'extra'"},
      {"-j 4", "unknown option '-j'"},
      {"--frames 5 ''", "unexpected empty argument ''"},
      {"-- --frames 5", "unexpected argument '--'"},
      // Values that are missing, empty, or another option.
      {"--trace --frames", "--frames needs a number; none given"},
      {"--keys", "--keys needs a file; none given"},
      {"--frames ''", "--frames needs a number; the value is empty"},
      {"--png ''", "--png needs a directory; the value is empty"},
      {"--gif ''", "--gif needs a file; the value is empty"},
      {"--gif= --trace --frames 3", "--gif needs a file; the value is empty"},
      {"--png= --time", "--png needs a directory; the value is empty"},
      {"--keys= file", "--keys needs a file; the value is empty"},
      {"--png --frames 5", "--png needs a directory; '--frames' is an option"},
      // Flags take no value; nothing comes twice.
      {"--trace=0", "--trace takes no value ('--trace=0')"},
      {"--trace=no", "--trace takes no value ('--trace=no')"},
      {"--trace=2", "--trace takes no value ('--trace=2')"},
      {"--time=0", "--time takes no value ('--time=0')"},
      {"--frames 5 --frames 6", "--frames is given more than once"},
      {"--time --time", "--time is given more than once"},
      // Numbers: decimal digits only, in range.
      {"--frames abc", "--frames: 'abc' is not a whole number"},
      {"--frames 5x", "--frames: '5x' is not a whole number"},
      {"--frames 1.5", "--frames: '1.5' is not a whole number"},
      {"--frames -5", "--frames: '-5' is not a whole number"},
      {"--frames -0", "--frames: '-0' is not a whole number"},
      {"--frames +5", "--frames: '+5' is not a whole number"},
      {"--frames 0x10", "--frames: '0x10' is not a whole number"},
      {"--frames 18446744073709551616",
       "--frames: 18446744073709551616 is out of range (0 to 18446744073709551615)"},
      {"--frames 99999999999999999999999",
       "--frames: 99999999999999999999999 is out of range (0 to 18446744073709551615)"},
      {"--every 0", "--every: 0 is out of range (1 to 18446744073709551615)"},
      {"--every abc", "--every: 'abc' is not a whole number"},
      {"--every -3", "--every: '-3' is not a whole number"},
      {"--scale 0", "--scale: 0 is out of range (1 to 8)"},
      {"--scale 9", "--scale: 9 is out of range (1 to 8)"},
      {"--scale 2.5", "--scale: '2.5' is not a whole number"},
      // --square and --rate shape a video; refused where there is none or
      // where another option already decides what they would.
      {"--rate 45 --video {d}/a.mkv", "--rate: '45' is not one of the rates 30, 50 and 60"},
      {"--rate 60.0 --video {d}/a.mkv", "--rate: '60.0' is not one of the rates 30, 50 and 60"},
      {"--rate 70 --video {d}/a.mkv", "--rate: '70' is not one of the rates 30, 50 and 60"},
      {"--square --trace --frames 5", "--square is for --video alone: give --video FILE as well"},
      {"--rate 60 --png {d}/png", "--rate is for --video alone: give --video FILE as well"},
      {"--square --scale 4 --video {d}/a.mp4",
       "--square and --scale: a square-pixel video's pixels are 5 x 6, not N x N"},
      {"--rate 60 --every 2 --video {d}/a.mp4", "--rate and --every: at --rate each frame is"},
      {"--rate 30 --every 1 --video {d}/a.mkv", "--rate and --every: at --rate each frame is"},
      // Nothing to write, before any file is looked at.
      {"", "nothing to write: give --trace, --png, --gif or --video, or --time for a timing run"},
      {"--frames 5 --every 2 --keys {d}/backwards.txt", "nothing to write"},
      // Key scripts: read before anything runs or is opened; "-" is stdin,
      // which may be endless.
      {"--trace --frames 5 --gif {d}/old.gif --keys {d}/backwards.txt",
       "{d}/backwards.txt:3: pass 10 comes after pass 20"},
      {"--trace --keys -", "stdin:1: unknown key 'Nope'", "printf '5 down Nope\\n' | {run}"},
      {"--trace --keys -", "the script goes on past 64 MiB",
       "yes '1 down Z' | head -c 80000000 | {run}"},
      // Outputs.
      {"--jobs 0", "--jobs: 0 is out of range (1 to 256)"},
      {"--jobs two", "--jobs: 'two' is not a whole number"},
      {"--png {d}/file/sub", "--png {d}/file/sub: cannot make it: {d}/file is not a directory"},
      {"--png /proc/flyover-frames",
       "--png /proc/flyover-frames: cannot make it: its file system takes no new files"},
      {"--gif {d}/missing/a.gif",
       "--gif {d}/missing/a.gif: its directory {d}/missing does not exist"},
      {"--gif /proc/version",
       "--gif /proc/version: cannot replace it: its file system takes no new files"},
      {"--png /proc", "--png /proc: cannot create files in it: its file system takes no new files"},
      {"--png -", "--png -: '-' is standard output, not a directory"},
      {"--png {d}/file", "--png {d}/file: is not a directory"},
      {"--gif {d}", "--gif {d}: is a directory"},
      {"--gif /dev/full", "--gif /dev/full: cannot write it: No space left on device", "{run}", 1},
      {"--gif {d}/old.gif --frames 0",
       "--gif {d}/old.gif: no frame to record (no pass 1 in a run of 0)"},
      {"--gif {d}/old.gif --frames 20 --every 50", "--gif {d}/old.gif: no frame to record"},
      // Without --frames the script's Esc is the run's last pass.
      {"--gif {d}/old.gif --every 50 --keys -",
       "--gif {d}/old.gif: no frame to record (no pass 50 in a run of 20)",
       "printf '20 down Esc\\n' | {run}"},
      {"--frames 3 --trace", "writing the trace: No space left on device", "exec {run} >/dev/full",
       1},
      // Write failures part-way: the file that was being written goes.
      {"--gif {d}/old.gif --frames 60", "--gif {d}/old.gif: cannot write it: File too large",
       kFileTooBig, 1},
      {"--png {d}/frames --frames 3",
       "--png {d}/frames: {d}/frames/frame-000001.png: cannot write it: File too large",
       kFileTooBig, 1},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::ofstream(dir / "file") << "a file\n";
    std::ofstream(dir / "old.gif") << "an old animation\n";
    std::ofstream(dir / "backwards.txt") << "10 down Up\n20 up Up\n10 down Left\n";
    const auto before = files_under(dir.path);
    const std::string args = replace_all(c.args, "{d}", dir.path.string());
    const std::string message = replace_all(c.message, "{d}", dir.path.string());
    SCOPED_TRACE(args);

    const Outcome o = run_in(dir.path, replace_all(c.shell, "{run}", kTool + " " + args));
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("flyover-capture: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    EXPECT_EQ(files_under(dir.path), before);
  }
}

// Each line runs cleanly (status 0, nothing on stderr), prints `lines` lines
// and, where `same_as` is given, what that line prints.
struct CleanRun {
  const char* line;
  int lines;
  const char* same_as;
};
void expect_clean_runs(const ScratchDir& dir, std::initializer_list<CleanRun> cases) {
  for (const CleanRun& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome o = run_in(dir.path, kTool + " " + c.line);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), c.lines);
    if (c.same_as) {
      EXPECT_EQ(o.out, run_in(dir.path, kTool + " " + c.same_as).out);
    }
  }
}

// Input that looks odd but is valid takes its natural meaning: a count in
// decimal (not octal), and a key script in another case, with a byte-order
// mark, comments, blank lines and CR LF or CR line ends, from a file or
// from stdin, flies as the plain script does.
TEST(CaptureCli, OddButValidInputTakesItsNaturalMeaning) {
  ScratchDir dir;
  std::ofstream(dir / "empty.txt");
  std::ofstream(dir / "plain.txt")
      << "10 down Up\n30 down Left\n40 up Up\n40 up Left\n40 byte E0\n";
  std::ofstream(dir / "odd.txt", std::ios::binary)
      << "\xEF\xBB\xBF# comment only\r\n\n  \t\n10 DOWN up # hold\r30 down left\r\n"
         "40 Up UP\n40 up LEFT\r40 byte e0\n";
  expect_clean_runs(
      dir,
      {
          {"--frames 0 --trace", 1, nullptr},
          {"--frames 2 --trace --keys empty.txt", 3, "--frames 2 --trace"},
          {"--frames 010 --trace", 11, "--frames 10 --trace"},
          {"--frames 50 --trace --keys odd.txt", 51, "--frames 50 --trace --keys plain.txt"},
          {"--frames 50 --trace --keys - <odd.txt", 51, "--frames 50 --trace --keys plain.txt"},
      });
  // The keys do steer: the scripted flight is not the autopilot's.
  EXPECT_NE(run_in(dir.path, kTool + " --frames 50 --trace --keys plain.txt").out,
            run_in(dir.path, kTool + " --frames 50 --trace").out);
}

// Without --frames a key script flies to its end, as a recorded flight
// does: to the pass whose events leave Esc down, past the 700 passes of a
// run without keys, or else to its last line's pass.
TEST(CaptureCli, AScriptWithoutFramesFliesToItsEnd) {
  ScratchDir dir;
  std::ofstream(dir / "empty.txt");
  std::ofstream(dir / "esc.txt") << "10 down Up\n800 up Up\n900 down Esc\n";
  std::ofstream(dir / "no-esc.txt") << "10 down Up\n800 up Up\n1200 byte E0 # last\n\n";
  // An Esc let go on the pass it was pressed is never seen.
  std::ofstream(dir / "esc-let-go.txt") << "5 down Esc\n5 up Esc\n20 down Esc\n30 down Up\n";
  expect_clean_runs(
      dir, {
               {"--trace --keys esc.txt", 900, "--trace --keys esc.txt --frames 900"},
               {"--trace --keys - <esc.txt", 900, "--trace --keys esc.txt --frames 900"},
               {"--trace --keys no-esc.txt", 1201, "--trace --keys no-esc.txt --frames 1200"},
               {"--trace --keys esc-let-go.txt", 20, "--trace --keys esc-let-go.txt --frames 20"},
               {"--trace --keys empty.txt", 1, "--trace --frames 0"},
           });
}

// An output reached through a symbolic link or a descriptor is written
// where it leads: the link stays as it was and its target holds the
// picture, with no temporary left beside either.
TEST(CaptureCli, LinksAndDescriptorsAreWrittenThroughNotReplaced) {
  const struct {
    const char* setup;  // shell lines run in the scratch directory first
    const char* run;
    const char* link;
    const char* target;
    const char* kept = "";  // what the target holds before the picture
  } cases[] = {
      {"mkdir sub && echo old >sub/real.gif && ln -s sub/real.gif link.gif",
       "{tool} --gif link.gif --frames 20", "link.gif", "sub/real.gif"},
      {"mkdir sub && ln -s real.gif sub/hop && ln -s sub/hop link.gif",
       "{tool} --gif link.gif --frames 20", "link.gif", "sub/real.gif"},
      {"ln -s new.gif link.gif", "{tool} --gif link.gif --frames 20", "link.gif", "new.gif"},
      {"mkdir png && echo old >real.png && ln -s ../real.png png/frame-000001.png",
       "{tool} --png png --frames 1", "png/frame-000001.png", "real.png"},
      // A link of its own to this process's stdout, as /dev/stdout is.
      {"ln -s /proc/self/fd/1 stdout", "{tool} --gif stdout --frames 20 >run.gif", "stdout",
       "run.gif"},
      {"echo old >log && ln -s /proc/self/fd/1 stdout", "{tool} --gif stdout --frames 20 >>log",
       "stdout", "log", "old\n"},
      // The reader in the tool's own shell, so that the wait is for it: the
      // picture is whole in got.gif only once cat has finished.
      {"mkfifo fifo && ln -s fifo link.gif",
       "{ timeout 30 cat fifo >got.gif & } && {tool} --gif link.gif --frames 20; s=$?; wait; exit "
       "$s",
       "link.gif", "got.gif"},
  };
  for (const auto& c : cases)
    [&] {
      SCOPED_TRACE(c.run);
      ScratchDir dir;
      ASSERT_EQ(run_in(dir.path, c.setup).status, 0);
      const std::string link_to = read_link(dir.path / c.link);
      ASSERT_NE(link_to, "");
      const Outcome o = run_in(dir.path, replace_all(c.run, "{tool}", kTool));
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(read_link(dir.path / c.link), link_to);
      const auto files = files_under(dir.path);
      for (const auto& [name, bytes] : files)
        EXPECT_NE(fs::path(name).filename().string()[0], '.') << "left behind: " << name;
      const std::string target = (dir.path / c.target).string();
      ASSERT_TRUE(files.count(c.target)) << c.target;
      const std::string& bytes = files.at(c.target);
      ASSERT_EQ(bytes.rfind(c.kept, 0), 0u);
      if (fs::path(target).extension() == ".png") {
        const test::DecodedPng png = test::read_png(target);
        EXPECT_TRUE(png.ok);
        EXPECT_EQ(png.width, 320u);
      } else {
        const std::string gif = dir / "check.gif";
        std::ofstream(gif, std::ios::binary) << bytes.substr(std::strlen(c.kept));
        const test::Gif read = test::slurp(gif);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->SWidth, 320);
        EXPECT_GT(read->ImageCount, 5);
      }
    }();
}

// /dev/stdout itself, in a mount namespace of the test's own with a /dev
// of its own, so that a tool that replaced the link could harm nothing else.
TEST(CaptureCli, DevStdoutStaysALink) {
  if (std::system("unshare -m --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "not permitted here: cannot make a mount namespace (unshare -m)";
  ScratchDir dir;
  // Nothing is mounted unless the namespace's mounts are private to it.
  const std::string script =
      "mount --make-rprivate / && mount -t tmpfs none /dev || exit 77; "
      "ln -s /proc/self/fd/1 /dev/stdout || exit 77; " +
      kTool + " --gif /dev/stdout --frames 20 >run.gif; s=$?; [ -L /dev/stdout ] || s=99; exit $s";
  const Outcome o =
      run_in(dir.path, "exec unshare -m --propagation private sh -c \"" + script + "\"");
  if (o.status == 77)
    GTEST_SKIP() << "not permitted here: no tmpfs /dev in the namespace: " << o.err;
  EXPECT_EQ(o.status, 0) << "99: /dev/stdout was replaced; " << o.err;
  const test::Gif read = test::slurp(dir / "run.gif");
  ASSERT_TRUE(read);
  EXPECT_GT(read->ImageCount, 5);
}

// A reader that goes away is a write failure: status 1, one message, and
// the animation being written is not left behind.
TEST(CaptureCli, AClosedPipeEndsTheRunCleanly) {
  ScratchDir dir;
  const Outcome o = run_in(dir.path, "{ " + kTool +
                                         " --gif out.gif --every 50 --trace --frames 1000000;"
                                         " echo $? >status; } | head -1");
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
  EXPECT_EQ(o.err, "flyover-capture: writing the trace: Broken pipe\n");
  std::string names;
  for (const auto& [name, bytes] : files_under(dir.path)) names += name + " ";
  EXPECT_EQ(names, "status ");
  EXPECT_EQ(files_under(dir.path)["status"], "1\n");
}

// What differs between two sets of files, by name ("" if nothing).
std::string differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    const auto it = b.find(name);
    if (it == b.end())
      out += " only first: " + name;
    else if (it->second != bytes)
      out += " differs: " + name;
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += " only second: " + name;
  return out;
}

bool hidden(const std::string& relative) {
  return fs::path(relative).filename().string().rfind('.', 0) == 0;
}

// Any number of jobs writes the same files as one: the PNG frames, the GIF
// with its repeats and replaced frames, both at once, enlarged.
TEST(CaptureCli, RecordingIsTheSameWithAnyNumberOfJobs) {
  const char* const kRuns[] = {
      "--frames 120 --png {d}/png",
      "--frames 150 --gif {d}/a.gif",
      "--frames 90 --every 3 --scale 2 --png {d}/png --gif {d}/a.gif",
  };
  for (const char* args : kRuns) {
    std::map<std::string, std::string> first;
    for (const char* jobs : {"--jobs 1", "--jobs 2", "--jobs 3", "--jobs 8", ""}) {
      ScratchDir dir;
      const std::string command =
          kTool + " " + replace_all(args, "{d}", dir.path.string()) + " " + jobs;
      SCOPED_TRACE(command);
      const test::Ran r = shell("timeout 120 " + command + " 2>&1");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
      const auto files = files_under(dir.path);
      if (first.empty()) {
        first = files;
        ASSERT_FALSE(first.empty());
      }
      EXPECT_EQ(differences(first, files), "");
    }
  }
}

// A write that fails part-way ends the run alike with any number of jobs:
// status 1, one message, the files before the failure and no temporaries,
// and no hang.
TEST(CaptureCli, AWriteFailingMidRunEndsAlikeWithAnyNumberOfJobs) {
  struct Case {
    const char* args;
    const char* message;  // how the one line begins
    const char* setup;    // shell lines run first
    size_t pngs;          // frames left, at least
  };
  const char* const kFrame40IsADirectory = "mkdir -p {d}/png/frame-000040.png;";
  const char* const kFileTooBig = "trap '' XFSZ; ulimit -f 200;";  // 100 KiB: a few GIF images
  const Case cases[] = {
      {"--frames 100 --png {d}/png",
       "--png {d}/png: {d}/png/frame-000040.png: ", kFrame40IsADirectory, 39},
      {"--frames 100 --png {d}/png --gif {d}/a.gif",
       "--png {d}/png: {d}/png/frame-000040.png: ", kFrame40IsADirectory, 39},
      {"--frames 300 --png {d}/png --gif {d}/a.gif",
       "--gif {d}/a.gif: cannot write it: File too large", kFileTooBig, 10},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> first;
    std::string first_message;
    for (const char* jobs : {"--jobs 1", "--jobs 2", "--jobs 5", "--jobs 16"}) {
      ScratchDir dir;
      const std::string d = dir.path.string();
      const std::string args = replace_all(c.args, "{d}", d) + " " + jobs;
      SCOPED_TRACE(args);
      const test::Ran r = shell(std::string("(") + replace_all(c.setup, "{d}", d) +
                                " exec timeout 60 " + kTool + " " + args + ") 2>&1 >/dev/null");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out.rfind("flyover-capture: " + replace_all(c.message, "{d}", d), 0), 0u)
          << r.out;
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
      const std::string message = replace_all(r.out, d, "{d}");
      if (first_message.empty()) first_message = message;
      EXPECT_EQ(message, first_message);
      const auto files = files_under(dir.path);
      size_t pngs = 0;
      for (const auto& [name, bytes] : files) {
        EXPECT_FALSE(hidden(name)) << name;
        EXPECT_NE(name, "a.gif");
        pngs += name.rfind("png/frame-", 0) == 0;
      }
      EXPECT_GE(pngs, c.pngs);
      if (first.empty()) first = files;
      EXPECT_EQ(differences(first, files), "");
    }
  }
}

TEST(CaptureCli, RecordingLeavesTheTraceAsItWas) {
  ScratchDir dir;
  const test::Ran plain = shell(kTool + " --trace --frames 150");
  const test::Ran recording =
      shell(kTool + " --trace --frames 150 --png " + (dir / "png") + " --gif " + (dir / "a.gif") +
            " --every 4 --scale 2 2>/dev/null");
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(recording.status, 0);
  EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 151);
  EXPECT_EQ(recording.out, plain.out);

  std::vector<std::string> expected;
  for (int pass = 4; pass <= 150; pass += 4) {
    char name[32];
    std::snprintf(name, sizeof name, "png/frame-%06d.png", pass);
    expected.push_back(name);
  }
  expected.push_back("a.gif");
  std::vector<std::string> got;
  for (const auto& [name, bytes] : files_under(dir.path)) {
    got.push_back(name);
    EXPECT_GT(bytes.size(), 100u) << name;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(CaptureCli, TimeLineReportsStartUpAndPace) {
  const test::Ran r = shell(kTool + " --frames 300 --time 2>&1 >/dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      matches(r.out, "flyover-capture: start-up #.# s; loop 300 passes in #.# s, # passes/s\n"))
      << r.out;
}

// How long a run lasted by its own --time line (start-up and loop), or -1.
double seconds_taken(const std::string& out) {
  const size_t at = out.find("start-up ");
  double start_up = 0, loop = 0;
  if (at == std::string::npos ||
      std::sscanf(out.c_str() + at, "start-up %lf s; loop %*u passes in %lf s", &start_up, &loop) !=
          2)
    return -1;
  return start_up + loop;
}

// Runs `command(frames)` for more and more passes until a run lasts over
// 1.25 s, whatever the machine's speed; returns its output ("" if none did).
template <typename Command>
std::string run_over_a_second(Command command) {
  for (uint64_t frames = 6000; frames <= 1536000; frames *= 2) {
    const test::Ran r = shell(command(frames));
    EXPECT_EQ(r.status, 0);
    const double took = seconds_taken(r.out);
    EXPECT_GE(took, 0) << r.out;
    if (took < 0 || took > 1.25) return r.out;
  }
  ADD_FAILURE() << "no run lasted a second";
  return {};
}

// The progress line shows only on a terminal, and only once a run has lasted
// a second; `script` gives the tool a terminal.
TEST(CaptureCli, ProgressLineOnlyOnATerminalAndOnlyForLongRuns) {
  if (shell("command -v script >/dev/null 2>&1").status != 0) GTEST_SKIP() << "no script(1)";

  const std::string quiet = run_over_a_second([](uint64_t frames) {
    return kTool + " --time --frames " + std::to_string(frames) + " 2>&1 >/dev/null";
  });
  EXPECT_FALSE(contains(quiet, "pass #/#  # passes/s")) << "progress while stderr is no terminal";
  EXPECT_EQ(std::count(quiet.begin(), quiet.end(), '\n'), 1) << quiet;

  const test::Ran brief =
      shell("script -qec '" + kTool + " --frames 20 --trace >/dev/null' /dev/null");
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(brief.out.find("passes/s"), std::string::npos) << brief.out;

  uint64_t total = 0;
  const std::string shown = run_over_a_second([&](uint64_t frames) {
    total = frames;
    return "script -qec '" + kTool + " --time --frames " + std::to_string(frames) + "' /dev/null";
  });
  EXPECT_TRUE(contains(shown, "\rpass #/" + std::to_string(total) + "  # passes/s")) << shown;
  // The line is wiped before the tool ends.
  EXPECT_NE(shown.find("\r\033[Kflyover-capture: start-up"), std::string::npos) << shown;
}

// Ctrl-C or a TERM leaves the terminal clean: the progress line is wiped
// before the tool ends.
TEST(CaptureCli, AnEndingSignalWipesTheProgressLine) {
  if (shell("command -v script >/dev/null 2>&1").status != 0) GTEST_SKIP() << "no script(1)";
  for (const char* sig : {"INT", "TERM"}) {
    SCOPED_TRACE(sig);
    const test::Ran r = shell(std::string("script -qec 'timeout -s ") + sig + " 1.5 " + kTool +
                              " --frames 100000000 --time' /dev/null");
    EXPECT_EQ(r.status, 124);  // timeout's status once it has sent the signal
    const size_t shown = r.out.rfind("\rpass ");
    ASSERT_NE(shown, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\033[K", shown), std::string::npos) << r.out.substr(shown);
  }
}

TEST(CaptureCli, AnInterruptedRecordingLeavesNoTemporaries) {
  ScratchDir dir;
  const test::Ran r = shell("timeout -s INT 1 " + kTool + " --frames 100000000 --png " +
                            (dir / "png") + " --gif " + (dir / "a.gif") + " 2>&1");
  EXPECT_EQ(r.status, 124) << r.out;  // timeout's status once it has sent the signal
  const auto files = files_under(dir.path);
  EXPECT_FALSE(files.empty());  // frames were being written
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(name.rfind("png/frame-", 0), 0u) << name;
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
  }
}

}  // namespace
}  // namespace flyover
