#include "foundation/json_reader.h"

#include <cmath>
#include <vector>

namespace ult {
namespace json {
namespace {

enum char_class : unsigned char {
  cls_word,
  cls_space,
  cls_number,
  cls_quote,
  cls_object_open,
  cls_object_close,
  cls_array_open,
  cls_array_close,
  cls_comma,
  cls_colon,
};

struct class_table {
  char_class entries[128];

  constexpr class_table() : entries() {
    for (int i = 0; i < 128; ++i) entries[i] = cls_word;
    for (char c : {' ', '\b', '\f', '\n', '\r', '\t'}) entries[static_cast<int>(c)] = cls_space;
    for (char c : {'-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}) entries[static_cast<int>(c)] = cls_number;
    entries[static_cast<int>('"')] = cls_quote;
    entries[static_cast<int>('\'')] = cls_quote;
    entries[static_cast<int>('{')] = cls_object_open;
    entries[static_cast<int>('}')] = cls_object_close;
    entries[static_cast<int>('[')] = cls_array_open;
    entries[static_cast<int>(']')] = cls_array_close;
    entries[static_cast<int>(',')] = cls_comma;
    entries[static_cast<int>(':')] = cls_colon;
  }
};

constexpr class_table kClasses;

// U+0000 and everything from U+0080 up are word characters without a look-up.
char_class classify(wchar_t unit) {
  return (unit == 0 || unit >= 0x80) ? cls_word : kClasses.entries[unit];
}

bool is_digit(wchar_t unit) { return unit >= L'0' && unit <= L'9'; }

int hex_digit_value(wchar_t unit) {
  if (unit >= L'0' && unit <= L'9') return unit - L'0';
  if (unit >= L'a' && unit <= L'f') return unit - L'a' + 10;
  if (unit >= L'A' && unit <= L'F') return unit - L'A' + 10;
  return 0;
}

// An exponent beyond this already gives 0 or infinity; capping it keeps the arithmetic defined.
constexpr int kExponentCap = 100000000;

// The containers open around the reader. Kept on the heap rather than in recursion, so that a deeply nested (or
// hostile) text cannot exhaust the stack.
enum frame_kind : unsigned char { frame_object, frame_array };

class json_reader {
 public:
  json_reader(const wchar_t* text, int length, json_callback* callback)
      : cur(text), end(text + length), callback(callback) {
    key.reserve(64);
    value.text.reserve(256);
    position.pos = text;
    position.remaining = length;
    callback->position = &position;
  }

  void read_top_level() {
    while (cur < end) {
      if (*cur == L'[') {
        mark(cur);
        callback->on_array_begin();
        open_array();
        read_containers();
      } else if (*cur == L'{') {
        mark(cur);
        callback->on_object_begin();
        open_object();
        read_containers();
      } else {
        ++cur;
      }
    }
  }

 private:
  void mark(const wchar_t* at) {
    position.pos = at;
    position.remaining = static_cast<int>(end - at);
  }

  void raise_error(const wchar_t* at) {
    mark(at);
    callback->on_error();
  }

  bool value_pending() const { return value.type != json_value::type_none || !value.text.empty(); }

  void clear_value() {
    value.type = json_value::type_none;
    value.text.clear();
  }

  // A value still pending where a new one starts means a missing comma: the pending one is lost.
  void drop_pending_value(const wchar_t* at) {
    if (value_pending()) {
      raise_error(at);
      clear_value();
    }
  }

  void open_object() {
    ++cur;
    frames.push_back(frame_object);
  }

  void open_array() {
    ++cur;
    drop_pending_value(cur);
    frames.push_back(frame_array);
  }

  // Closes the innermost container; cur is already past its bracket (or at the end of the text).
  void close_frame() {
    frame_kind kind = frames.back();
    frames.pop_back();
    mark(cur);
    if (kind == frame_object) {
      callback->on_object_end();
    } else {
      callback->on_array_end();
    }
  }

  // Reads until the container just opened, and every one opened inside it, has ended.
  void read_containers() {
    while (!frames.empty()) {
      if (cur >= end) {
        // The text ended inside the container: it ends here and its pending value is not delivered.
        close_frame();
      } else if (frames.back() == frame_object) {
        object_step();
      } else {
        array_step();
      }
    }
  }

  void object_step() {
    switch (classify(*cur)) {
      case cls_quote:
      case cls_word:
        read_member();
        break;
      case cls_comma:
      case cls_object_close: {
        bool closes = *cur == L'}';
        if (value.type != json_value::type_none) {
          mark(cur);
          callback->on_member(key, value);
        }
        key.clear();
        clear_value();
        ++cur;
        if (closes) close_frame();
        break;
      }
      case cls_space:
        ++cur;
        break;
      default:  // number class, ":", "[", "]" or "{" where a member or separator belongs
        raise_error(cur);
        ++cur;
        break;
    }
  }

  void read_member() {
    drop_pending_value(cur);
    key.clear();
    if (classify(*cur) == cls_quote) {
      read_string(key);
    } else {
      while (cur < end && (classify(*cur) == cls_word || classify(*cur) == cls_number)) key.push_back(*cur++);
    }
    skip_spaces();
    if (cur >= end) {
      // Neither the ":" nor a value can follow any more.
      raise_error(cur);
      return;
    }
    if (*cur != L':' || key.empty()) raise_error(cur);
    ++cur;
    skip_spaces();
    if (cur >= end) return;
    switch (classify(*cur)) {
      case cls_quote:
        read_string(value.text);
        value.type = json_value::type_string;
        break;
      case cls_number:
        read_number();
        break;
      case cls_word:
        read_word();
        break;
      case cls_array_open:
        mark(cur);
        callback->on_named_array_begin(key);
        open_array();
        break;
      case cls_object_open:
        mark(cur);
        callback->on_named_object_begin(key);
        open_object();
        break;
      default:  // the member has no value and is not delivered
        break;
    }
  }

  void array_step() {
    switch (classify(*cur)) {
      case cls_quote:
        read_string(value.text);
        value.type = json_value::type_string;
        break;
      case cls_number:
        read_number();
        break;
      case cls_comma:
      case cls_array_close: {
        bool closes = *cur == L']';
        if (value.type != json_value::type_none) {
          mark(cur);
          callback->on_element(value);
        }
        clear_value();
        ++cur;
        if (closes) close_frame();
        break;
      }
      case cls_array_open:
        mark(cur);
        callback->on_array_begin();
        open_array();
        break;
      case cls_object_open:
        drop_pending_value(cur);
        mark(cur);
        callback->on_object_begin();
        open_object();
        break;
      case cls_space:
        ++cur;
        break;
      default:  // a word character, ":" or "}": words such as true are no array elements
        raise_error(cur);
        ++cur;
        break;
    }
  }

  void skip_spaces() {
    while (cur < end && classify(*cur) == cls_space) ++cur;
  }

  // cur at the opening quote; appends the contents to target and steps past the closing quote when there is one.
  void read_string(std::wstring& target) {
    const wchar_t quote = *cur++;
    while (cur < end && *cur != quote) {
      if (*cur != L'\\') {
        target.push_back(*cur++);
        continue;
      }
      if (end - cur < 2) {  // a backslash as the last unit ends the string
        cur = end;
        break;
      }
      const wchar_t escaped = cur[1];
      cur += 2;
      switch (escaped) {
        case L'b': target.push_back(L'\b'); break;
        case L'f': target.push_back(L'\f'); break;
        case L'n': target.push_back(L'\n'); break;
        case L'r': target.push_back(L'\r'); break;
        case L't': target.push_back(L'\t'); break;
        case L'u':
          // The four digits count only with at least one more unit after them; otherwise the escape adds nothing
          // and the units after it are read as ordinary contents.
          if (end - cur < 5) {
            raise_error(cur);
          } else {
            unsigned unit = 0;
            for (int i = 0; i < 4; ++i) unit = unit * 16 + hex_digit_value(cur[i]);
            target.push_back(static_cast<wchar_t>(unit));
            cur += 4;
          }
          break;
        default:
          target.push_back(escaped);
          break;
      }
    }
    if (cur < end) ++cur;
  }

  // cur at "-" or a digit.
  void read_number() {
    const wchar_t* start = cur;
    double sign = 1, mantissa = 0;
    int fraction = 0, exponent = 0, exponent_sign = 1;
    if (*cur == L'-') {
      sign = -1;
      ++cur;
    }
    if (cur < end && *cur == L'0') ++cur;
    if (cur < end && *cur >= L'1' && *cur <= L'9') {
      while (cur < end && is_digit(*cur)) mantissa = mantissa * 10 + (*cur++ - L'0');
    }
    if (cur < end && *cur == L'.') {
      ++cur;
      while (cur < end && is_digit(*cur)) {
        mantissa = mantissa * 10 + (*cur++ - L'0');
        --fraction;
      }
    }
    if (cur < end && (*cur == L'e' || *cur == L'E')) {
      ++cur;
      if (cur < end && *cur == L'+') {
        ++cur;
      } else if (cur < end && *cur == L'-') {
        exponent_sign = -1;
        ++cur;
      }
      while (cur < end && is_digit(*cur)) {
        exponent = exponent * 10 + (*cur++ - L'0');
        if (exponent > kExponentCap) exponent = kExponentCap;
      }
    }
    value.number = sign * mantissa * std::pow(10.0, static_cast<double>(exponent_sign) * exponent + fraction);
    value.text.append(start, cur);
    value.type = json_value::type_number;
  }

  // cur at a word character.
  void read_word() {
    while (cur < end && classify(*cur) == cls_word) value.text.push_back(*cur++);
    if (value.text == L"true") {
      value.type = json_value::type_boolean;
      value.boolean = true;
    } else if (value.text == L"false") {
      value.type = json_value::type_boolean;
      value.boolean = false;
    } else if (value.text == L"null") {
      value.type = json_value::type_null;
    } else {
      value.type = json_value::type_none;
    }
  }

  const wchar_t* cur;
  const wchar_t* const end;
  json_callback* const callback;
  std::wstring key;
  json_value value;
  json_position position;
  std::vector<frame_kind> frames;
};

}  // namespace

void parse(const wchar_t* text, int length, json_callback* callback) {
  if (callback == nullptr) return;
  if (text == nullptr || length <= 0) {
    callback->position = nullptr;
    return;
  }
  json_reader reader(text, length, callback);
  reader.read_top_level();
  callback->position = nullptr;
}

}  // namespace json
}  // namespace ult
