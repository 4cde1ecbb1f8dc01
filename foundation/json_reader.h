// A lenient, event-driven JSON reader over UTF-16 text. It builds no tree: it walks the text once and tells a
// callback about objects, arrays, members and elements as it meets them. Besides standard JSON it accepts strings
// in apostrophes, member names without quotes, several top-level values and any text around them; a syntax error
// is one on_error event and reading goes on.
#pragma once

#include <string>

namespace ult {
namespace json {

// Where the reader stands when it raises an event.
struct json_position {
  const wchar_t* pos = nullptr;  // the unit the event refers to
  int remaining = 0;             // units from pos to the end of the text
};

// A scalar value as the reader delivers it.
struct json_value {
  enum { type_none = 0, type_null = 1, type_boolean = 2, type_number = 3, type_string = 4 };
  int type = type_none;
  // A string's contents after escape processing, a number's characters as written, or a word's characters.
  std::wstring text;
  // A number's value; a boolean lies over the same storage. Each is set only for its own type, otherwise the
  // storage keeps what it held before.
  union {
    double number = 0;
    bool boolean;
  };
};

// The events of one reading. Derive from it and override what you need; every operation does nothing by default.
// The key and value passed in belong to the reader and are valid only during the call.
class json_callback {
 public:
  virtual void on_error() {}
  virtual void on_named_object_begin(const std::wstring& key) {}
  virtual void on_object_begin() {}
  // A member with a scalar value, at the "," or "}" that ends it.
  virtual void on_member(const std::wstring& key, const json_value& value) {}
  virtual void on_object_end() {}
  virtual void on_named_array_begin(const std::wstring& key) {}
  virtual void on_array_begin() {}
  // A scalar array element, at the "," or "]" that ends it.
  virtual void on_element(const json_value& value) {}
  virtual void on_array_end() {}

  // Set by parse before the first event; points into the reader and is valid only while parse runs.
  json_position* position = nullptr;
};

// Reads exactly length units of text (no terminator needed, nothing beyond them is touched) and raises the events
// on callback synchronously. Never fails and never stops early: errors reach the caller only as on_error events.
// Nesting depth is bounded only by memory, not by the stack. A null text or callback, or a length of 0 or less,
// raises nothing.
void parse(const wchar_t* text, int length, json_callback* callback);

}  // namespace json
}  // namespace ult
