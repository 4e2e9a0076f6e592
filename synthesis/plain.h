// The synthesis' lane paths (the smoothing, the seeding, the blurs and the
// noise) build only where SSE2 does; elsewhere, as in the page, their plain
// paths run. Setting this makes them take the plain paths here too, so that
// tests check both give the same world on the machine they run on.
#pragma once

namespace flyover {

inline bool plain_synthesis = false;

}  // namespace flyover
