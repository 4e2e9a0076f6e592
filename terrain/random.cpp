#include "terrain/terrain.h"

namespace flyover {

uint32_t rand_state = 1;

}  // namespace flyover
