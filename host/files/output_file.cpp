#include "host/files/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "host/files/output_path.h"
#include "host/platform/platform.h"

namespace flyover {
namespace {

// Temporaries the signal handler removes. Fixed storage, because the handler
// may only touch what is async-signal-safe; a slot's path is complete before
// it is marked in use.
constexpr int kSlots = 4;
constexpr size_t kSlotPath = 4096;
char slot_path[kSlots][kSlotPath];
volatile sig_atomic_t slot_used[kSlots];
void (*volatile signal_also)() = nullptr;

int register_temporary(const std::string& temp) {
  if (temp.size() >= kSlotPath) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slot_used[i]) continue;
    std::memcpy(slot_path[i], temp.c_str(), temp.size() + 1);
    slot_used[i] = 1;
    return i;
  }
  return -1;
}

void release_temporary(int slot) {
  if (slot >= 0) slot_used[slot] = 0;
}

// How many EndingHeld live, the signal that waits for the last to go, and
// since when (steady nanoseconds; 0 while the first is being noted). Not a
// blocked signal mask: the encoder's own threads take signals too, and one
// taken there would end the process at once.
std::atomic<int> holders{0};
std::atomic<int> waiting{0};
std::atomic<int64_t> waiting_since{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "a signal handler may touch only these");

// A signal this soon after the one that waits is the same request again:
// timeout(1) sends its signal to the tool and to its process group.
constexpr int64_t kSameRequestNs = 1'000'000'000;

void end_by(int sig) {
  if (signal_also) signal_also();
  for (int i = 0; i < kSlots; ++i)
    if (slot_used[i]) platform::remove_file_in_handler(slot_path[i]);
  platform::end_by_signal(sig);
}

void on_signal(int sig) {
  if (holders.load() > 0) {
    int none = 0;
    if (waiting.compare_exchange_strong(none, sig)) {
      waiting_since.store(platform::steady_ns_in_handler());
      // Held still: the holder, had it gone meanwhile, may have looked for
      // a waiting signal before there was one.
      if (holders.load() > 0) return;
    } else {
      const int64_t since = waiting_since.load();
      if (since == 0 || platform::steady_ns_in_handler() - since < kSameRequestNs) return;
    }
  }
  end_by(sig);
}

// The hidden temporary beside a file `name` in `dir`: ".NAME.XXXXXX", NAME
// cut short (at the start of a character) where the whole would pass the
// directory's longest name, so that a name near the limit can still be
// written; "" and `error` set where the name itself is too long, which
// the rename would find only at the end, or not even a cut one fits.
std::string temporary_name(const std::string& dir, const std::string& name, std::string& error) {
  constexpr size_t kAround = 8;  // the dot before, ".XXXXXX" after
  const size_t most = platform::longest_name(dir);
  size_t keep = name.size();
  if (most > 0 && keep > most) {
    error = std::strerror(ENAMETOOLONG);
    return {};
  }
  if (most > 0 && keep + kAround > most) {
    if (most <= kAround) {
      error = "names in " + dir + " are too short for a temporary beside it";
      return {};
    }
    keep = most - kAround;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string temp = ".";
  temp.append(name, 0, keep);
  temp += ".XXXXXX";
  return temp;
}

std::string cannot(const char* what) {
  return std::string("cannot ") + what + ": " + std::strerror(errno);
}

}  // namespace

void remove_temporaries_on_signals(void (*also)()) {
  signal_also = also;
  // Not restarted: a trace write blocked on a full pipe returns, and stops
  // at the next line's start, rather than waiting on for the reader. The
  // handler returns only while an EndingHeld lives, and the process ends
  // when it goes.
  platform::on_ending_signals(on_signal, false);
}

EndingHeld::EndingHeld() { ++holders; }

EndingHeld::~EndingHeld() {
  if (--holders > 0) return;
  if (const int sig = waiting.load()) end_by(sig);
}

bool EndingHeld::signalled() { return waiting.load() != 0; }

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, std::string& error) {
  abandon();
  path_ = path;
  Destination d;
  if (!find_destination(path, d, error)) return false;
  if (d.in_place) {
    // This process's own descriptor is shared, not reopened, so that it
    // writes where the shell pointed it (`>> log` appends). Another
    // process's file is reopened, and cut first if it is a regular one.
    platform::FileStatus st;
    const bool regular =
        d.fd < 0 && platform::file_status(d.place, st) && st.kind == platform::FileKind::regular;
    const int fd =
        d.fd >= 0 ? platform::duplicate(d.fd) : platform::open_for_writing(d.place, regular);
    if (fd < 0) {
      error = cannot("open it for writing");
      return false;
    }
    file_ = platform::stream_for(fd);
    if (!file_) {
      error = cannot("open it for writing");
      platform::close_descriptor(fd);
      return false;
    }
    return true;
  }

  // A file its user could not write is not replaced, as cp would not.
  platform::FileStatus old;
  const bool exists = platform::file_status(d.place, old);
  if (exists) {
    error = check_replaceable(d.place);
    if (!error.empty()) return false;
  }
  const std::filesystem::path target = platform::utf8_path(d.place);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Hidden, beside the target, so the rename stays within one file system.
  const std::string name = temporary_name(dir.string(), target.filename().string(), error);
  if (name.empty()) {
    error = (exists ? "cannot replace it: " : "cannot create it: ") + error;
    return false;
  }
  std::string temp = (dir / name).string();
  // A temporary that exists but is not registered yet is not one a signal
  // could remove.
  const EndingHeld held;
  const int fd = platform::create_temporary(temp);
  if (fd < 0) {
    error = std::string(exists ? "cannot replace it: " : "cannot create it: ") +
            cannot_create(dir.string(), errno);
    return false;
  }
  // mkstemp makes the file private; a replaced file keeps its mode (and,
  // where we may give it, its owner), a new one gets what any new file
  // would.
  if (exists)
    platform::keep_mode_and_owner(fd, old);
  else
    platform::give_new_file_mode(fd);
  file_ = platform::stream_for(fd);
  if (!file_) {
    error = cannot("create it");
    platform::close_descriptor(fd);
    platform::remove_file(temp);
    return false;
  }
  target_ = d.place;
  temp_ = temp;
  slot_ = register_temporary(temp_);
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!file_) {
    error = "not open";
    return false;
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (!ok) error = cannot("write it");
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error = cannot("write it");
  }
  file_ = nullptr;
  if (ok && !temp_.empty()) {
    // What took the target's place meanwhile is not ours to replace.
    platform::FileStatus st;
    if (platform::link_status(target_, st) && st.kind != platform::FileKind::regular) {
      ok = false;
      error = "cannot move it into place: it is no longer a regular file";
    } else if (!platform::replace_file(temp_, target_)) {
      ok = false;
      error = cannot("move it into place");
    }
  }
  if (!ok && !temp_.empty()) platform::remove_file(temp_);
  release_temporary(slot_);
  slot_ = -1;
  temp_.clear();
  return ok;
}

void OutputFile::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) platform::remove_file(temp_);
  release_temporary(slot_);
  slot_ = -1;
  temp_.clear();
}

}  // namespace flyover
