#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/guarded_memory.h"

namespace {

using harbex_test::GuardedMemory;
using ult::json::json_callback;
using ult::json::json_value;

std::wstring Describe(const json_value& value) { return std::to_wstring(value.type) + L":" + value.text; }

// Writes every event as a short text ("{", "{key", "key=type:text", "}", "[", "[key", "type:text", "]", "error")
// and remembers where the reader stood, checking that it never points outside the text.
class RecordingCallback : public json_callback {
 public:
  explicit RecordingCallback(const std::wstring& text) : text_(text.data()), length_(static_cast<int>(text.size())) {}
  RecordingCallback(const wchar_t* text, int length) : text_(text), length_(length) {}

  void on_error() override { Record(L"error"); }
  void on_named_object_begin(const std::wstring& key) override {
    ++depth;
    Record(L"{" + key);
  }
  void on_object_begin() override {
    ++depth;
    Record(L"{");
  }
  void on_member(const std::wstring& key, const json_value& value) override {
    Record(key + L"=" + Describe(value));
    values.push_back(value);
  }
  void on_object_end() override {
    ended_unbegun |= --depth < 0;
    Record(L"}");
  }
  void on_named_array_begin(const std::wstring& key) override {
    ++depth;
    Record(L"[" + key);
  }
  void on_array_begin() override {
    ++depth;
    Record(L"[");
  }
  void on_element(const json_value& value) override {
    Record(Describe(value));
    values.push_back(value);
  }
  void on_array_end() override {
    ended_unbegun |= --depth < 0;
    Record(L"]");
  }

  std::vector<std::wstring> events;
  std::vector<int> offsets;  // where the reader stood at each event, in units from the start of the text
  std::vector<json_value> values;
  bool position_outside = false;
  int depth = 0;                // containers begun and not yet ended
  bool ended_unbegun = false;   // an end event without its begin

 private:
  void Record(const std::wstring& event) {
    events.push_back(event);
    const int offset = position == nullptr ? -1 : static_cast<int>(position->pos - text_);
    if (offset < 0 || offset > length_ || position->remaining != length_ - offset) position_outside = true;
    offsets.push_back(offset);
  }

  const wchar_t* text_;
  int length_;
};

std::vector<std::wstring> Events(const std::wstring& text) {
  RecordingCallback callback(text);
  ult::json::parse(text.data(), static_cast<int>(text.size()), &callback);
  EXPECT_FALSE(callback.position_outside) << text;
  return callback.events;
}

using Events_ = std::vector<std::wstring>;

TEST(JsonReaderTest, EventSequences) {
  struct Case {
    const wchar_t* text;
    Events_ events;
  } cases[] = {
      {L"", {}},
      {L"no brackets here: 12, \"x\", true", {}},
      {L"{\"code\":1,\"win\":\"6.1\"}", {L"{", L"code=3:1", L"win=4:6.1", L"}"}},
      {L"{\"a\":1,\"b\":{\"c\":\"x\"},\"d\":[1,\"y\"]}",
       {L"{", L"a=3:1", L"{b", L"c=4:x", L"}", L"[d", L"3:1", L"4:y", L"]", L"}"}},
      // Names without quotes; inside apostrophes a quotation mark is an ordinary unit.
      {L"{code:'x\"y'}", {L"{", L"code=4:x\"y", L"}"}},
      {L" { 'a' : \"it's\" , b2 :-3 } ", {L"{", L"a=4:it's", L"b2=3:-3", L"}"}},
      // A missing comma: the error is raised at the second name and only that member is delivered.
      {L"{\"a\":1 \"b\":2}", {L"{", L"error", L"b=3:2", L"}"}},
      {L"{\"t\":true,\"f\":false,\"n\":null}", {L"{", L"t=2:true", L"f=2:false", L"n=1:null", L"}"}},
      // Words are no array elements: each of their characters is an error.
      {L"[true]", {L"[", L"error", L"error", L"error", L"error", L"]"}},
      {L"{\"a\":yes}", {L"{", L"}"}},
      {L"{\"a\":trué,\"b\":1}", {L"{", L"b=3:1", L"}"}},
      // Unterminated containers and strings end at the end of the text; their pending value is lost.
      {L"{\"a\":1", {L"{", L"}"}},
      {L"[1,2", {L"[", L"3:1", L"]"}},
      {L"{\"a\":\"xyz", {L"{", L"}"}},
      {L"{\"a\":[{\"b\":[[", {L"{", L"[a", L"{", L"[b", L"[", L"]", L"]", L"}", L"]", L"}"}},
      {L"{\"\":1}", {L"{", L"error", L"=3:1", L"}"}},
      // A missing ":" is an error and costs the unit where it belonged.
      {L"{\"a\" 1}", {L"{", L"error", L"}"}},
      {L"{\"a\"", {L"{", L"error", L"}"}},
      {L"{1:2}", {L"{", L"error", L"error", L"error", L"}"}},
      {L"{\"a\":1,,}", {L"{", L"a=3:1", L"}"}},
      {L"[1 [2]]", {L"[", L"[", L"error", L"3:2", L"]", L"]"}},
      {L"[1 {\"a\":2}]", {L"[", L"error", L"{", L"a=3:2", L"}", L"]"}},
      {L"[:}]", {L"[", L"error", L"error", L"]"}},
      {L"[[],{}]", {L"[", L"[", L"]", L"{", L"}", L"]"}},
      {L"{\"a\":1} x [2] {\"b\":3}", {L"{", L"a=3:1", L"}", L"[", L"3:2", L"]", L"{", L"b=3:3", L"}"}},
      // One leading zero is passed over; a second one starts another number.
      {L"[0123,00]", {L"[", L"3:0123", L"3:00", L"]"}},
      {L"{\"a\":1.}", {L"{", L"a=3:1.", L"}"}},
      {L"{\"a\":-}", {L"{", L"a=3:-", L"}"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Events(c.text), c.events) << c.text;
  }
}

TEST(JsonReaderTest, StringEscapes) {
  struct Case {
    const wchar_t* text;
    std::wstring contents;
    int errors;
  } cases[] = {
      {L"['\\u0041\\u00e9\\u4E2D']", L"A\u00e9\u4e2d", 0},
      {L"['\\u00zz']", std::wstring(1, L'\0'), 0},
      {L"['\\b\\f\\n\\r\\t\\\"\\'\\\\\\/\\q']", L"\b\f\n\r\t\"'\\/q", 0},
      {L"['line\nbreak\x01']", L"line\nbreak\x01", 0},
      // Four digits count only with one more unit after them.
      {L"['\\u41']", L"41", 1},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    RecordingCallback callback(text);
    ult::json::parse(text.data(), static_cast<int>(text.size()), &callback);
    ASSERT_EQ(callback.values.size(), 1u) << c.text;
    EXPECT_EQ(callback.values[0].type, json_value::type_string);
    EXPECT_EQ(callback.values[0].text, c.contents) << c.text;
    int errors = 0;
    for (const auto& event : callback.events) errors += event == L"error";
    EXPECT_EQ(errors, c.errors) << c.text;
  }
  // The digits of a u escape at the very end of the text, and a backslash as the last unit.
  EXPECT_EQ(Events(L"['\\u0041"), (Events_{L"[", L"error", L"]"}));
  EXPECT_EQ(Events(L"['ab\\"), (Events_{L"[", L"]"}));
}

TEST(JsonReaderTest, NumbersAndBooleans) {
  struct Case {
    const wchar_t* text;
    double number;
  } cases[] = {
      {L"[-1.5e2]", -150}, {L"[0]", 0},       {L"[12.25]", 12.25}, {L"[1E+3]", 1000},
      {L"[25e-2]", 0.25},  {L"[0123]", 123}, {L"[1.e]", 1},       {L"[-0.5]", -0.5},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    RecordingCallback callback(text);
    ult::json::parse(text.data(), static_cast<int>(text.size()), &callback);
    ASSERT_EQ(callback.values.size(), 1u) << c.text;
    EXPECT_EQ(callback.values[0].type, json_value::type_number);
    EXPECT_DOUBLE_EQ(callback.values[0].number, c.number) << c.text;
    EXPECT_EQ(callback.values[0].text, text.substr(1, text.size() - 2));
  }

  std::wstring text = L"{\"t\":true,\"f\":false,\"huge\":1e99999999999,\"tiny\":1e-99999999999}";
  RecordingCallback callback(text);
  ult::json::parse(text.data(), static_cast<int>(text.size()), &callback);
  ASSERT_EQ(callback.values.size(), 4u);
  EXPECT_TRUE(callback.values[0].boolean);
  EXPECT_FALSE(callback.values[1].boolean);
  EXPECT_TRUE(std::isinf(callback.values[2].number));
  EXPECT_EQ(callback.values[3].number, 0);
}

TEST(JsonReaderTest, EventPositions) {
  // {"a":[1],"b":[2 ["x"]]}
  // 0         1         2
  // 01234567890123456789012
  std::wstring text = L"{\"a\":[1],\"b\":[2 [\"x\"]]}";
  RecordingCallback callback(text);
  ult::json::parse(text.data(), static_cast<int>(text.size()), &callback);
  EXPECT_FALSE(callback.position_outside);
  EXPECT_EQ(callback.events,
            (Events_{L"{", L"[a", L"3:1", L"]", L"[b", L"[", L"error", L"4:x", L"]", L"]", L"}"}));
  // Begins at their bracket, values at the bracket or comma that delivers them, ends after their bracket, the
  // missing-comma error right after the inner "[".
  EXPECT_EQ(callback.offsets, (std::vector<int>{0, 5, 7, 8, 13, 16, 17, 20, 21, 22, 23}));

  std::wstring escape = L"['\\u1']";
  RecordingCallback escape_callback(escape);
  ult::json::parse(escape.data(), static_cast<int>(escape.size()), &escape_callback);
  ASSERT_EQ(escape_callback.events[1], L"error");
  EXPECT_EQ(escape_callback.offsets[1], 4);  // the first hexadecimal digit
}

TEST(JsonReaderTest, ReadsExactlyTheGivenLength) {
  // The units after the given length belong to someone else and are not looked at.
  std::wstring text = L"{\"a\":1}{\"b\":2}";
  EXPECT_EQ(Events(text.substr(0, 7)), (Events_{L"{", L"a=3:1", L"}"}));
  RecordingCallback callback(text);
  ult::json::parse(text.data(), 7, &callback);
  EXPECT_EQ(callback.events.size(), 3u);
  EXPECT_EQ(callback.position, nullptr);  // the reader's position does not outlive the call

  RecordingCallback nothing(text);
  ult::json::parse(text.data(), 0, &nothing);
  ult::json::parse(text.data(), -4, &nothing);
  ult::json::parse(nullptr, 10, &nothing);
  ult::json::parse(text.data(), 7, nullptr);
  EXPECT_TRUE(nothing.events.empty());
}

TEST(JsonReaderTest, DeepNestingDoesNotExhaustTheStack) {
  const int depth = 200000;
  std::wstring text;
  for (int i = 0; i < depth; ++i) text += L"[{\"k\":";
  RecordingCallback callback(text);
  ult::json::parse(text.data(), static_cast<int>(text.size()), &callback);
  ASSERT_EQ(callback.events.size(), 4u * depth);
  EXPECT_EQ(callback.events.front(), L"[");
  EXPECT_EQ(callback.events[1], L"{");
  EXPECT_EQ(callback.events[2], L"[k");
  EXPECT_EQ(callback.events.back(), L"]");
}

// Malformed and cut-off texts, each placed right before an inaccessible page: every call returns, never points
// outside the text, and ends every container it began.
TEST(JsonReaderTest, RandomAndTruncatedTextsStayInsideTheirBuffer) {
  const std::wstring document =
      L"{\"code\":1,'win':\"6.1\",size:12345,\"md5\":\"0A1B\",\"url\":\"http%3A%2F%2Fh%2Fa\\u0041\\n\","
      L"\"list\":[1,-2.5e3,\"x\",[true],{\"n\":null}],\"o\":{\"p\":{}}}";
  const wchar_t alphabet[] = L"{}[],:\"'\\u0123456789-+.eEabtrfnl \t\r\n\x00e9\x4e2d";
  const int alphabet_size = static_cast<int>(sizeof(alphabet) / sizeof(alphabet[0])) - 1;

  std::vector<std::wstring> inputs;
  for (size_t cut = 0; cut <= document.size(); ++cut) inputs.push_back(document.substr(0, cut));
  unsigned seed = 20240611;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  };
  for (int i = 0; i < 3000; ++i) {
    std::wstring text(next() % 96, L' ');
    for (wchar_t& unit : text) unit = alphabet[next() % (alphabet_size + 1)];  // the terminator (U+0000) too
    inputs.push_back(text);
  }

  for (const std::wstring& input : inputs) {
    const int length = static_cast<int>(input.size());
    GuardedMemory buffer(input.data(), input.size() * sizeof(wchar_t));
    ASSERT_NE(buffer.data(), nullptr);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(buffer.data());
    RecordingCallback callback(text, length);
    ult::json::parse(text, length, &callback);
    ASSERT_FALSE(callback.position_outside) << input;
    ASSERT_FALSE(callback.ended_unbegun) << input;
    ASSERT_EQ(callback.depth, 0) << input;
  }
}

}  // namespace
