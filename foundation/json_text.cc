/*
 * Both overloads run one template that walks the text once and appends a short escape, a
 * six-character escape or the unit itself to a new string.
 */
#include "foundation/json_text.h"

namespace {

template <typename Text>
Text EscapeUnits(const Text& text) {
  static const char kHex[] = "0123456789abcdef";
  Text out;
  out.reserve(text.size() + 8);
  for (auto unit : text) {
    // Masking to the unit's width undoes sign extension: a signed char holding 0xC3 would
    // otherwise widen to 0xFFFFFFC3.
    const unsigned value = static_cast<unsigned>(unit) & (sizeof(unit) == 1 ? 0xFFu : 0xFFFFu);
    const char* named = nullptr;
    switch (value) {
      case '"': named = "\\\""; break;
      case '\\': named = "\\\\"; break;
      case '\b': named = "\\b"; break;
      case '\f': named = "\\f"; break;
      case '\n': named = "\\n"; break;
      case '\r': named = "\\r"; break;
      case '\t': named = "\\t"; break;
      default: break;
    }
    if (named != nullptr) {
      for (; *named != '\0'; ++named) out.push_back(static_cast<typename Text::value_type>(*named));
    } else if (value < 0x20) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[value >> 4], kHex[value & 0x0F]};
      for (char c : escape) out.push_back(static_cast<typename Text::value_type>(c));
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

}  // namespace

std::string JsonEscape(const std::string& text) { return EscapeUnits(text); }
std::wstring JsonEscape(const std::wstring& text) { return EscapeUnits(text); }
