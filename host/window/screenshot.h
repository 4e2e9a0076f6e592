// F12: the frame on display as the capture tool writes it with --png.
#pragma once
#include <cstdint>
#include <string>

namespace flyover {

// "DIR/flyover-NNNNNN.png" for the frame of pass `pass`.
std::string screenshot_path(const std::string& dir, uint64_t pass);

// Writes the display as it is now; on failure `error` says why.
bool save_screenshot(const std::string& path, std::string& error);

}  // namespace flyover
