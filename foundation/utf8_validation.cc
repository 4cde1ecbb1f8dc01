/*
 * Walks a byte string sequence by sequence, letting the lead byte fix how many bytes follow and
 * which range the second may have, and stops at the first violation. Empty input is valid.
 */
#include "foundation/text_helpers.h"

bool IsValidUtf8(const std::string& bytes) {
  const size_t size = bytes.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The range of the byte after the lead, and how many bytes follow in all.
    unsigned char low = 0x80, high = 0xBF;
    size_t following;
    if (lead >= 0xC2 && lead <= 0xDF) {
      following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      following = 2;
      // E0 80 to E0 9F would encode values below U+0800, which fit in two bytes.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      following = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // i is below size here, so the unsigned subtraction cannot wrap; the check also keeps the seq
    // reads inside the string.
    if (size - i - 1 < following) return false;
    const unsigned char* seq = reinterpret_cast<const unsigned char*>(bytes.data()) + i;
    if (seq[1] < low || seq[1] > high) return false;
    for (size_t k = 2; k <= following; ++k) {
      if (seq[k] < 0x80 || seq[k] > 0xBF) return false;
    }
    // The noncharacters U+nFFFE and U+nFFFF of every plane.
    if (following == 2 && lead == 0xEF && seq[1] == 0xBF && (seq[2] == 0xBE || seq[2] == 0xBF)) return false;
    // F0 9F BF BE is U+1FFFE: the plane's last 16 bits begin in the second byte's low four.
    if (following == 3 && (seq[1] & 0x0F) == 0x0F && seq[2] == 0xBF && (seq[3] == 0xBE || seq[3] == 0xBF)) {
      return false;
    }
    i += following + 1;
  }
  return true;
}
