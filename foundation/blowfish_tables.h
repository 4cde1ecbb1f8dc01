// The published initial state of the Blowfish cipher.
#pragma once

#include <cstdint>

namespace blowfish_tables {

extern const uint32_t kInitialP[18];
extern const uint32_t kInitialS[4][256];

}  // namespace blowfish_tables
