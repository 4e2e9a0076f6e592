// The platform layer on Windows. Descriptors are the C runtime's, each over
// a handle this file opens itself: every file is opened sharing reading,
// writing and deletion, so that another process may read what is being
// written, a temporary can be removed while it is still open (from the
// console's thread, as a signal would), and a rename over a file this
// process holds open goes through.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/platform/platform.h"

namespace flyover::platform {
namespace {

int errno_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_MOD_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOSYS;
    // A name Windows takes for no file (a < or a : in it).
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
  }
}

// Fails as the calls of platform.h fail: errno from the last error.
bool failed() {
  errno = errno_for(GetLastError());
  return false;
}
int fail() {
  failed();
  return -1;
}

bool widen(const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) {
    errno = EILSEQ;
    return false;
  }
  wide.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
  return true;
}

std::string narrow(const wchar_t* wide, size_t size) {
  if (size == 0) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), text.data(), n, nullptr, nullptr);
  return text;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle for asking about `path` (through a link unless `link_itself`);
// INVALID_HANDLE_VALUE with errno set where there is none.
HANDLE open_to_ask(const std::string& path, DWORD access, bool link_itself) {
  std::wstring wide;
  if (!widen(path, wide)) return INVALID_HANDLE_VALUE;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (link_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) failed();
  return h;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

uint64_t volume_of(HANDLE h) {
  FILE_ID_INFO id;
  return GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id) ? id.VolumeSerialNumber : 0;
}

// What GetFileInformationByHandle tells, for a handle that may not read
// attributes (as a handle opened only to write, or one Wine makes of a Unix
// descriptor it inherits), from what any handle may ask.
bool info_without_reading(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  FILE_ID_INFO id;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard))
    return false;
  info = {};
  uint64_t volume = id.VolumeSerialNumber;
  if (volume == 0) {
    // Wine knows no volume for a Unix descriptor: it is taken to be the
    // working directory's, where a shell's redirection most often points,
    // so that `--trace > f --gif f` is refused there as on Windows.
    HANDLE here = open_to_ask(".", FILE_READ_ATTRIBUTES, false);
    if (here != INVALID_HANDLE_VALUE) {
      volume = volume_of(here);
      CloseHandle(here);
    }
  }
  uint64_t index = 0;
  std::memcpy(&index, id.FileId.Identifier, sizeof index);
  info.dwVolumeSerialNumber = static_cast<DWORD>(volume);
  info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
  info.nFileIndexLow = static_cast<DWORD>(index);
  FILE_BASIC_INFO basic;
  info.dwFileAttributes = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)
                              ? basic.FileAttributes
                          : standard.Directory ? FILE_ATTRIBUTE_DIRECTORY
                                               : FILE_ATTRIBUTE_NORMAL;
  const auto size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info.nFileSizeLow = static_cast<DWORD>(size);
  return true;
}

bool fill(HANDLE h, FileStatus& status) {
  status = {};
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    // Neither has a volume and an index: a pipe is known by its handle, so
    // that the ends of two pipes are never taken for one file.
    status.kind = type == FILE_TYPE_CHAR ? FileKind::character : FileKind::other;
    status.index = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) && !info_without_reading(h, info)) return failed();
  status.kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::regular;
  FILE_ATTRIBUTE_TAG_INFO tag;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
      tag.ReparseTag == IO_REPARSE_TAG_SYMLINK)
    status.kind = FileKind::link;
  status.volume = info.dwVolumeSerialNumber;
  status.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  status.permissions = info.dwFileAttributes;
  status.size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  return true;
}

bool status_of(const std::string& path, FileStatus& status, bool link_itself) {
  HANDLE h = open_to_ask(path, FILE_READ_ATTRIBUTES, link_itself);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = fill(h, status);
  const DWORD error = GetLastError();
  CloseHandle(h);
  SetLastError(error);
  return ok;
}

// Whether `path` could be opened with `access`, as opening decides it
// (the access the file grants this user), without reading or writing.
bool may_open(const std::string& path, DWORD access) {
  HANDLE h = open_to_ask(path, access, false);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// The read-only attribute is looked at first: Wine, for one, opens such a
// file for writing and renames over it when its user is root.
bool read_only(const std::string& path) {
  std::wstring wide;
  if (!widen(path, wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
    return false;
  errno = EACCES;
  return true;
}

// A descriptor over a new handle, in binary mode; -1 with errno set.
int descriptor_for(HANDLE h, int flags) {
  if (h == INVALID_HANDLE_VALUE) return fail();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return -1;
  }
  _setmode(fd, _O_BINARY);
  return fd;
}

int open_file(const std::string& path, DWORD access, DWORD disposition) {
  std::wstring wide;
  if (!widen(path, wide)) return -1;
  // Asking what the file is takes the right to read its attributes.
  HANDLE h = CreateFileW(wide.c_str(), access | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return descriptor_for(h, (access & GENERIC_WRITE) ? 0 : _O_RDONLY);
}

bool seekable(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    errno = ESPIPE;
    return false;
  }
  return true;
}

// The layout FSCTL_GET_REPARSE_POINT fills for a symbolic link (the driver
// kit's REPARSE_DATA_BUFFER, which the ordinary headers leave out).
struct SymlinkReparse {
  ULONG tag;
  USHORT data_length, reserved;
  USHORT substitute_offset, substitute_length, print_offset, print_length;
  ULONG flags;
  WCHAR path[1];
};

// Console events come on a thread of their own, each on another. The
// host's handler sees them as the signals they stand for, one at a time.
std::atomic<void (*)(int)> host_handler{nullptr};
std::mutex one_at_a_time;

constexpr int kEnding[] = {SIGINT, SIGBREAK, SIGTERM};

BOOL WINAPI on_console_event(DWORD event) {
  void (*const handler)(int) = host_handler.load();
  if (!handler) return FALSE;
  int sig = SIGTERM;
  bool closing = false;
  switch (event) {
    case CTRL_C_EVENT: sig = SIGINT; break;
    case CTRL_BREAK_EVENT: sig = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: closing = true; break;
    default: return FALSE;
  }
  {
    const std::lock_guard<std::mutex> held(one_at_a_time);
    handler(sig);
  }
  // After these the system ends the process as soon as this returns: the
  // host, which has been told, ends it itself once its lines are whole and
  // its temporaries gone (the system allows it some seconds).
  if (closing)
    for (;;) Sleep(INFINITE);
  return TRUE;
}

// What a console and the standard streams are set to while the process
// runs: bytes through the standard streams as they are, and the terminal's
// escapes understood on the console, as the progress line uses them.
// A program of the desktop (flyover.exe) gets no standard streams, so its
// --help and its messages would go nowhere when typed at a prompt: those
// it lacks are given the console of the program that started it, where
// there is one. Streams redirected to a file or a pipe are left as they are.
void streams_to_parent_console() {
  constexpr DWORD kStd[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  bool lacking = false;
  for (DWORD which : kStd) {
    const HANDLE h = GetStdHandle(which);
    lacking = lacking || h == nullptr || h == INVALID_HANDLE_VALUE;
  }
  if (!lacking || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  for (int fd = 0; fd < 3; ++fd) {
    const HANDLE h = GetStdHandle(kStd[fd]);
    if (h != nullptr && h != INVALID_HANDLE_VALUE && _get_osfhandle(fd) != -1) continue;
    const HANDLE console =
        CreateFileW(fd == 0 ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) continue;
    SetStdHandle(kStd[fd], console);
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_BINARY);
    if (opened < 0) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

struct Start {
  DWORD error_mode = 0;
  bool error_console = false;
  Start() {
    streams_to_parent_console();
    for (int fd = 0; fd < 3; ++fd) _setmode(fd, _O_BINARY);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(err, &error_mode)) {
      error_console = true;
      SetConsoleMode(err, error_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
  ~Start() {
    if (error_console) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), error_mode);
  }
};
const Start start;

}  // namespace

fs::path utf8_path(const std::string& name) {
  std::wstring wide;
  if (!widen(name, wide)) return fs::path(name);
  return fs::path(wide);
}

bool file_status(const std::string& path, FileStatus& status) {
  return status_of(path, status, false);
}

bool link_status(const std::string& path, FileStatus& status) {
  return status_of(path, status, true);
}

bool descriptor_status(int fd, FileStatus& status) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return fill(h, status);
}

bool user_may_write(const std::string& path) {
  return !read_only(path) && may_open(path, FILE_WRITE_DATA);
}

bool user_may_add_to(const std::string& dir) { return may_open(dir, FILE_ADD_FILE); }

bool may_replace_in_sticky(const FileStatus&, const FileStatus&) { return true; }

bool read_link(const std::string& link, std::string& target) {
  HANDLE h = open_to_ask(link, FILE_READ_ATTRIBUTES, true);
  if (h == INVALID_HANDLE_VALUE) return false;
  alignas(ULONG) unsigned char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD got = 0;
  const bool ok =
      DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok) {
    SetLastError(error);
    return failed();
  }
  const auto* reparse = reinterpret_cast<const SymlinkReparse*>(buffer);
  if (got < offsetof(SymlinkReparse, path) || reparse->tag != IO_REPARSE_TAG_SYMLINK) {
    errno = EINVAL;
    return false;
  }
  // The name as it was given (C:\x, or relative), not the object manager's
  // (\??\C:\x).
  const bool printed = reparse->print_length > 0;
  const USHORT offset = printed ? reparse->print_offset : reparse->substitute_offset;
  const USHORT length = printed ? reparse->print_length : reparse->substitute_length;
  if (offsetof(SymlinkReparse, path) + size_t{offset} + length > got) {
    errno = EINVAL;
    return false;
  }
  target = narrow(reparse->path + offset / sizeof(WCHAR), length / sizeof(WCHAR));
  if (!printed && target.rfind("\\??\\", 0) == 0) target.erase(0, 4);
  return true;
}

bool descriptor_name(const std::string&, int&, bool&) { return false; }

size_t longest_name(const std::string& dir) {
  // Asked of a handle: by the volume's root name, Wine reads the device for
  // its label and says so on standard error.
  HANDLE h = open_to_ask(dir, FILE_READ_ATTRIBUTES, false);
  DWORD longest = 0;
  if (h != INVALID_HANDLE_VALUE) {
    if (!GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0))
      longest = 0;
    CloseHandle(h);
  }
  return longest > 0 ? longest : 255;
}

int standard_input() { return 0; }
int standard_output() { return 1; }
int standard_error() { return 2; }

bool is_terminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(fd), &mode) != 0;
}

int create_temporary(std::string& pattern) {
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kMarks = 6;
  if (pattern.size() < kMarks || pattern.compare(pattern.size() - kMarks, kMarks, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t state = static_cast<uint64_t>(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32) ^
                   uint64_t { GetCurrentThreadId() };
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (size_t i = pattern.size() - kMarks; i < pattern.size(); ++i) {
      // splitmix64: names spread over all 62^6 even from close seeds.
      state += 0x9E3779B97F4A7C15u;
      uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      z ^= z >> 31;
      pattern[i] = kLetters[z % (sizeof kLetters - 1)];
    }
    const int fd = open_file(pattern, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int open_for_writing(const std::string& path, bool truncate) {
  return open_file(path, GENERIC_WRITE, truncate ? TRUNCATE_EXISTING : OPEN_EXISTING);
}

int create_new(const std::string& path) { return open_file(path, GENERIC_WRITE, CREATE_NEW); }

int open_for_reading_again(int fd) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  HANDLE again = ReOpenFile(h, GENERIC_READ, kShareAll, 0);
  if (again == INVALID_HANDLE_VALUE) {
    // By its name, where the file system cannot reopen a handle.
    wchar_t name[32768];
    const DWORD n = GetFinalPathNameByHandleW(h, name, 32768, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 32768) return fail();
    again = CreateFileW(name, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return descriptor_for(again, _O_RDONLY);
}

int duplicate(int fd) {
  int low[3];
  int held = 0;
  int copy = _dup(fd);
  while (copy >= 0 && copy < 3 && held < 3) {
    low[held++] = copy;
    copy = _dup(fd);
  }
  const int err = errno;
  for (int i = 0; i < held; ++i) _close(low[i]);
  errno = err;
  return copy;
}

bool close_descriptor(int fd) { return _close(fd) == 0; }
FILE* stream_for(int fd) { return _fdopen(fd, "wb"); }

long write_some(int fd, const void* data, size_t size) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  DWORD written = 0;
  const DWORD most = static_cast<DWORD>(std::min<size_t>(size, size_t{1} << 30));
  if (!WriteFile(h, data, most, &written, nullptr)) return fail();
  return static_cast<long>(written);
}

long read_at(int fd, void* data, size_t size, int64_t offset) {
  HANDLE h = handle_of(fd);
  if (!seekable(h)) return -1;
  // A read at an offset moves a synchronous handle's position: it is put
  // back, so that whoever writes through the handle goes on where it was.
  LARGE_INTEGER zero{}, was{};
  if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT)) return fail();
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  const DWORD most = static_cast<DWORD>(std::min<size_t>(size, size_t{1} << 30));
  const bool ok = ReadFile(h, data, most, &got, &at);
  const DWORD error = GetLastError();
  SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
  if (!ok && error != ERROR_HANDLE_EOF) {
    SetLastError(error);
    return fail();
  }
  return ok ? static_cast<long>(got) : 0;
}

int64_t position(int fd) {
  HANDLE h = handle_of(fd);
  if (!seekable(h)) return -1;
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return fail();
  return at.QuadPart;
}

bool set_position(int fd, int64_t at) {
  HANDLE h = handle_of(fd);
  if (!seekable(h)) return false;
  LARGE_INTEGER to{};
  to.QuadPart = at;
  return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || failed();
}

bool cut_to(int fd, int64_t size) {
  HANDLE h = handle_of(fd);
  if (!seekable(h)) return false;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) || failed();
}

bool descriptor_access(int fd, Access& access) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  if (!NT_SUCCESS(NtQueryObject(h, ObjectBasicInformation, &info, sizeof info, nullptr))) {
    errno = EBADF;
    return false;
  }
  const ACCESS_MASK granted = info.GrantedAccess;
  // A handle that may only append writes at the end whatever its position.
  access.appends = (granted & FILE_APPEND_DATA) && !(granted & FILE_WRITE_DATA);
  access.readable = (granted & FILE_READ_DATA) != 0;
  return true;
}

void keep_mode_and_owner(int fd, const FileStatus& replaced) {
  // The replaced file's attributes but read-only, which would have refused
  // the replacement; the rest of its access is the directory's, as for any
  // new file.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = replaced.permissions & kKept;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(handle_of(fd), FileBasicInfo, &basic, sizeof basic);
}

void give_new_file_mode(int) {}

bool remove_file(const std::string& path) {
  std::wstring wide;
  if (!widen(path, wide)) return false;
  return DeleteFileW(wide.c_str()) || failed();
}

bool replace_file(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  if (!widen(from, wide_from) || !widen(to, wide_to)) return false;
  if (read_only(to)) return false;
  // One rename on the volume, as rename(2) is: no copy, no flush asked.
  return MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING) || failed();
}

std::span<const int> ending_signals() { return kEnding; }

void on_ending_signals(void (*handler)(int), bool) {
  host_handler.store(handler);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void ignore_broken_pipes_and_size_limits() {}

void end_by_signal(int) {
  // At once, as an uncaught Ctrl+C ends a console program: nothing flushed,
  // whichever thread is where.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

SignalsToOtherThreads::SignalsToOtherThreads() : saved_{} {}
SignalsToOtherThreads::~SignalsToOtherThreads() = default;

void remove_file_in_handler(const char* path) {
  wchar_t wide[4096];
  const int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096);
  if (n > 0) DeleteFileW(wide);
}

void write_in_handler(int fd, const char* text, size_t size) {
  DWORD written = 0;
  WriteFile(handle_of(fd), text, static_cast<DWORD>(size), &written, nullptr);
}

int64_t steady_ns_in_handler() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const int64_t f = frequency.QuadPart;
  return count.QuadPart / f * 1'000'000'000 + count.QuadPart % f * 1'000'000'000 / f;
}

unsigned usable_processors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    // Unrestricted, a process may run in every processor group; the mask
    // tells only of its first.
    if (process == system) {
      const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
      if (all > 0) return all;
    }
    unsigned n = 0;
    for (DWORD_PTR m = process; m != 0; m &= m - 1) ++n;
    return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

int run_in_child(int (*)()) {
  errno = ENOSYS;
  return -1;
}

void no_huge_pages() {}

void* open_library(const std::string& name, std::string& error) {
  std::wstring wide;
  if (!widen(name, wide)) {
    error = name + ": " + std::strerror(errno);
    return nullptr;
  }
  HMODULE library = LoadLibraryW(wide.c_str());
  if (!library) {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string why = n > 0 ? narrow(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!why.empty() &&
           (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
      why.pop_back();
    error = name + ": " + why;
  }
  return reinterpret_cast<void*>(library);
}

void* library_symbol(void* library, const char* name) {
  const FARPROC found = GetProcAddress(static_cast<HMODULE>(library), name);
  void* symbol = nullptr;
  static_assert(sizeof symbol == sizeof found);
  std::memcpy(&symbol, &found, sizeof symbol);
  return symbol;
}

std::string library_file_name(const std::string& name, int major) {
  return name + "-" + std::to_string(major) + ".dll";
}

std::string how_to_install(std::span<const std::string> files, std::span<const std::string>) {
  std::string list;
  for (size_t i = 0; i < files.size(); ++i)
    list += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
  return list + " come with the program: put them beside it";
}

bool open_shared_segment(std::size_t, SharedSegment& segment, std::string& error) {
  segment = {};
  error = "shared memory segments are for an X server, and there is none here";
  return false;
}

void remove_shared_segment(SharedSegment& segment) { segment.removed = true; }

void close_shared_segment(SharedSegment& segment) { segment = {}; }

}  // namespace flyover::platform
