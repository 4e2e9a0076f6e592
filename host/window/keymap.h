// Physical keys (SDL scan codes, which name positions on a US layout) to the
// scan-code-set-1 bytes a PC keyboard sends for them.
#pragma once
#include <SDL_scancode.h>

#include "host/input/scan_code.h"

namespace flyover {

// What the keyboard sends when the key goes down, when it repeats while held,
// and when it comes up. A key with no set-1 code sends nothing at all; Pause
// sends its whole press-and-release sequence on the way down and nothing else.
KeyBytes press_bytes(SDL_Scancode key);
KeyBytes repeat_bytes(SDL_Scancode key);
KeyBytes release_bytes(SDL_Scancode key);

}  // namespace flyover
