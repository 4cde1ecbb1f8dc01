/*
 * Gives tests two views of JSON: ReadJsonMembers flattens an object into a list of keys and texts,
 * and LoggedRequests picks the requests for one path out of the services' log. Both hand
 * ult::json::parse a callback object that gathers values during the parse and is read afterwards.
 */
#include "net/report_test_support.h"

#include <cstdlib>

#include "foundation/json_reader.h"
#include "foundation/text_helpers.h"
#include "tests/services_client.h"

namespace harbex_test {
namespace {

// Expects one outer object, at most one level of named objects inside it, and only string values:
// {"a":{"b":"c"}} becomes the member "a.b" with the text "c". What departs from this shape adds a
// member named "!", so that it shows up in the list.
class MemberReader : public ult::json::json_callback {
 public:
  void on_error() override { Flag(L"error"); }
  void on_named_object_begin(const std::wstring& key) override {
    if (++depth_ != 2) Flag(L"nested too deep");
    prefix_ = key + L".";
  }
  void on_object_begin() override {
    if (++depth_ != 1) Flag(L"unnamed object");
  }
  void on_member(const std::wstring& key, const ult::json::json_value& value) override {
    if (value.type != ult::json::json_value::type_string) Flag(L"not a string");
    members.push_back({prefix_ + key, value.text});
  }
  void on_object_end() override {
    // Back at depth 1 the next members belong to the outer object again and must not carry the
    // inner object's key.
    if (--depth_ == 1) prefix_.clear();
    if (depth_ == 0) ++objects;
  }
  void on_named_array_begin(const std::wstring&) override { Flag(L"array"); }
  void on_array_begin() override { Flag(L"array"); }

  JsonMembers members;
  int objects = 0;  // top-level objects that ended

 private:
  void Flag(const wchar_t* what) { members.push_back({L"!", what}); }

  std::wstring prefix_;
  int depth_ = 0;
};

// The top-level members of one log line.
class LogLineReader : public ult::json::json_callback {
 public:
  void on_object_begin() override { ++depth_; }
  void on_named_object_begin(const std::wstring&) override { ++depth_; }
  void on_object_end() override { --depth_; }
  void on_member(const std::wstring& key, const ult::json::json_value& value) override {
    if (depth_ != 1) return;
    const std::string text = WideToUtf8(value.text);
    if (key == L"service") request.service = text;
    if (key == L"path") path = text;
    if (key == L"query") request.query = text;
    if (key == L"signature") request.signature = text;
    if (key == L"bytes_sent") request.bytesSent = std::atoll(text.c_str());
  }

  LoggedRequest request;
  std::string path;

 private:
  int depth_ = 0;
};

}  // namespace

JsonMembers ReadJsonMembers(const std::wstring& text) {
  MemberReader reader;
  ult::json::parse(text.data(), static_cast<int>(text.size()), &reader);
  // Two objects in a row, for example, add the text "objects: 2".
  if (reader.objects != 1) reader.members.push_back({L"!", L"objects: " + std::to_wstring(reader.objects)});
  return reader.members;
}

std::vector<LoggedRequest> LoggedRequests(const std::string& path) {
  std::vector<LoggedRequest> requests;
  const std::string log = ReadServicesLog();
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::wstring line = Utf8ToWide(log.substr(start, end - start));
    start = end + 1;
    // A new reader for each line, so that a member absent here does not show the previous line's
    // value.
    LogLineReader reader;
    ult::json::parse(line.data(), static_cast<int>(line.size()), &reader);
    if (reader.path == path) requests.push_back(reader.request);
  }
  return requests;
}

}  // namespace harbex_test
