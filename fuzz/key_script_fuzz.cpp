// Arbitrary text as a key script: it parses, or it names a line of the text
// and says what is wrong there. What parses reads back the same when written
// out again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "host/run/key_script.h"

namespace {

[[noreturn]] void fail(const char* what, const flyover::ScriptError& e) {
  std::fprintf(stderr, "key script fuzz: %s (line %llu: %s)\n", what,
               static_cast<unsigned long long>(e.line), e.message.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A line ends at LF, CR LF or a lone CR.
  uint64_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i)
    lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;

  flyover::KeyScript script;
  flyover::ScriptError error;
  std::istringstream in(text);
  if (!flyover::parse_key_script(in, script, error)) {
    if (error.line < 1 || error.line > lines) fail("error names no line of the text", error);
    if (error.message.empty()) fail("error without a message", error);
    return 0;
  }
  if (script.events.size() > lines) fail("more events than lines", error);

  std::string again;
  uint64_t last = 1;
  for (const flyover::KeyEvent& e : script.events) {
    if (e.pass < last) fail("pass numbers out of order", error);
    last = e.pass;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llu byte %02X\n", static_cast<unsigned long long>(e.pass),
                  e.byte);
    again += buf;
  }
  flyover::KeyScript reread;
  std::istringstream in2(again);
  if (!flyover::parse_key_script(in2, reread, error)) fail("its own output does not parse", error);
  if (reread.events.size() != script.events.size()) fail("read back differently", error);
  for (size_t i = 0; i < script.events.size(); ++i)
    if (reread.events[i].pass != script.events[i].pass ||
        reread.events[i].byte != script.events[i].byte)
      fail("read back differently", error);
  return 0;
}
