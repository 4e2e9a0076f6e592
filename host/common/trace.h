// Trace lines: a compact, comparable record of the world and of every pass.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace flyover {

uint32_t crc32_of(const uint8_t* data, size_t size);

// "world hmap=H cmap=H back=H pal=H rng=H", after start-up.
std::string world_line();
// "pass=P crc=H x=F ... rng=H", after pass P has completed.
std::string pass_line(uint64_t pass);
// The trace's line after `pass` passes: the world line for none.
std::string trace_line(uint64_t pass);

}  // namespace flyover
