// Trace lines: a compact, comparable record of the world and of every pass.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace flyover {

// "world hmap=H cmap=H back=H pal=H rng=H", after start-up.
std::string world_line();
// "pass=P crc=H x=F ... rng=H", after pass P has completed.
std::string pass_line(uint64_t pass);
// The same with the display's CRC-32 given rather than taken.
std::string pass_line(uint64_t pass, uint32_t display_crc);
// The trace's line after `pass` passes: the world line for none.
std::string trace_line(uint64_t pass);

}  // namespace flyover
