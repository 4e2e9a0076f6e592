#include "host/run/key_script.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

namespace flyover {

namespace {

struct Name {
  const char* name;
  uint8_t code;
};
constexpr Name kNames[] = {{"Esc", 0x01},  {"Z", 0x2C},    {"Up", 0x48},
                           {"Down", 0x50}, {"Left", 0x4B}, {"Right", 0x4D}};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !is_blank(line[j])) ++j;
    if (j > i) out.emplace_back(line, i, j - i);
    i = j;
  }
  return out;
}

// Quotes a token for a message, escaping anything unprintable.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char ch : s.substr(0, 40)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  if (s.size() > 40) out += "...";
  return out + "'";
}

// Names are as a person writes them: "esc", "ESC" and "Esc" are one key.
bool same_name(const std::string& s, const char* name) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i == s.size()) return false;
    const char a = s[i] >= 'a' && s[i] <= 'z' ? static_cast<char>(s[i] - 'a' + 'A') : s[i];
    const char b =
        name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (a != b) return false;
  }
  return i == s.size();
}

bool parse_code(const std::string& s, uint8_t& code) {
  for (const Name& n : kNames)
    if (same_name(s, n.name)) {
      code = n.code;
      return true;
    }
  if (s.empty() || s.size() > 2) return false;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  code = static_cast<uint8_t>(v);
  return true;
}

// Reads one line into `line`, without its line end (LF, CR LF or a CR
// alone). A line is refused as soon as it shows a NUL or grows past
// kMaxLine, so that a binary file is not read whole into memory; `taken`
// counts the bytes read, so that an endless one is stopped too.
enum class LineRead { ok, end, nul, too_long };
constexpr size_t kMaxLine = 4096;

LineRead read_line(std::istream& in, std::string& line, uint64_t& taken) {
  line.clear();
  std::streambuf* buf = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return any ? LineRead::ok : LineRead::end;
    }
    ++taken;
    any = true;
    if (c == '\n') return LineRead::ok;
    if (c == '\r') {
      if (buf->sgetc() == '\n') {
        buf->sbumpc();
        ++taken;
      }
      return LineRead::ok;
    }
    if (c == '\0') return LineRead::nul;
    if (line.size() == kMaxLine) return LineRead::too_long;
    line.push_back(static_cast<char>(c));
  }
}

// The events of a script take about twice its text; a script is never
// needed this long (seven million lines), and a pipe that never ends must
// not take the machine's memory.
constexpr uint64_t kMaxScript = uint64_t{64} << 20;

// A descriptor as a stream buffer read in blocks; std::cin would go
// through stdio a byte at a time.
class StreamBuf : public std::streambuf {
 public:
  explicit StreamBuf(FILE* file) : file_(file) {}
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    errno = 0;
    const size_t n = std::fread(buf_, 1, sizeof buf_, file_);
    if (n == 0) {
      if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
      return traits_type::eof();
    }
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  FILE* file_;
  int error_ = 0;
  char buf_[1 << 16];
};

}  // namespace

bool parse_count(const std::string& text, uint64_t& value, std::string& why) {
  // Digits only: no sign, no base prefix, no spaces, so that "-1" cannot
  // wrap to a huge count and "010" is ten.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) {
    why = quoted(text) + " is not a decimal number";
    return false;
  }
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec == std::errc::result_out_of_range) {
    why = quoted(text) + " is too large";
    return false;
  }
  return ec == std::errc() && p == text.data() + text.size();
}

bool parse_key_script(std::istream& in, KeyScript& script, ScriptError& error) {
  script.events.clear();
  std::string line;
  uint64_t number = 0;
  uint64_t last_pass = 0;
  uint64_t taken = 0;
  // An editor's UTF-8 byte-order mark says nothing about the script.
  static const char kBom[] = "\xEF\xBB\xBF";
  std::streambuf* buf = in.rdbuf();
  for (int i = 0; i < 3 && buf->sgetc() == static_cast<unsigned char>(kBom[i]); ++i) {
    buf->sbumpc();
    ++taken;
  }
  for (;;) {
    const LineRead r = read_line(in, line, taken);
    if (r == LineRead::end) break;
    ++number;
    if (taken > kMaxScript) {
      error = {number, "the script goes on past " + std::to_string(kMaxScript >> 20) +
                           " MiB, the most a key script may hold"};
      return false;
    }
    if (r == LineRead::nul) {
      error = {number, "not a text line (NUL byte)"};
      return false;
    }
    if (r == LineRead::too_long) {
      error = {number, "line longer than " + std::to_string(kMaxLine) + " bytes"};
      return false;
    }
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> f = fields(line);
    if (f.empty()) continue;
    if (f.size() != 3) {
      error = {number, "expected 'PASS ACTION CODE', got " + std::to_string(f.size()) +
                           (f.size() == 1 ? " field" : " fields")};
      return false;
    }
    uint64_t pass = 0;
    std::string why;
    if (!parse_count(f[0], pass, why)) {
      error = {number, "pass number " + why};
      return false;
    }
    if (pass == 0) {
      error = {number, "pass numbers start at 1"};
      return false;
    }
    if (pass < last_pass) {
      error = {number, "pass " + f[0] + " comes after pass " + std::to_string(last_pass) +
                           "; pass numbers must not decrease"};
      return false;
    }
    uint8_t code = 0;
    if (!parse_code(f[2], code)) {
      error = {number, "unknown key " + quoted(f[2]) +
                           " (names: Esc Z Up Down Left Right, or a hex byte such as 4D)"};
      return false;
    }
    uint8_t byte = 0;
    if (same_name(f[1], "byte")) {
      byte = code;
    } else if (same_name(f[1], "down") || same_name(f[1], "up")) {
      if (code & 0x80) {
        error = {number, quoted(f[2]) + " is not a scan code (00 to 7F); use 'byte' for it"};
        return false;
      }
      byte = same_name(f[1], "down") ? code : static_cast<uint8_t>(code | 0x80);
    } else {
      error = {number, "unknown action " + quoted(f[1]) + " (down, up or byte)"};
      return false;
    }
    script.events.push_back({pass, byte});
    last_pass = pass;
  }
  return true;
}

std::string key_script_line(const KeyEvent& event) {
  const uint8_t code = event.byte & 0x7F;
  std::string out = std::to_string(event.pass);
  for (const Name& n : kNames)
    if (n.code == code) return out + ((event.byte & 0x80) ? " up " : " down ") + n.name;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", event.byte);
  return out + " byte " + hex;
}

bool load_key_script(const std::string& path, KeyScript& script, std::string& error) {
  if (path.empty()) {
    error = "key script: no file name given";
    return false;
  }
  ScriptError e;
  if (path == "-") {
    StreamBuf buf(stdin);
    std::istream in(&buf);
    const bool parsed = parse_key_script(in, script, e);
    if (buf.error()) {
      error = std::string("stdin: cannot read: ") + std::strerror(buf.error());
      return false;
    }
    if (!parsed) {
      error = "stdin:" + std::to_string(e.line) + ": " + e.message;
      return false;
    }
    return true;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  if (!parse_key_script(in, script, e)) {
    error = path + ":" + std::to_string(e.line) + ": " + e.message;
    return false;
  }
  if (in.bad()) {
    error = path + ": read error";
    return false;
  }
  return true;
}

void ScriptPlayback::deliver(uint64_t pass, const std::function<void(uint8_t)>& send) {
  if (!script_) return;
  const auto& ev = script_->events;
  while (next_ < ev.size() && ev[next_].pass <= pass) send(ev[next_++].byte);
}

}  // namespace flyover
