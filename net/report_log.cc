/*
 * Turns the services' log, one JSON object a line, into the requests for one path. LoggedRequests
 * parses each line with a fresh LogLineReader and keeps the request when the path read equals the
 * one asked for.
 */
#include "net/report_log.h"

#include "foundation/json_reader.h"
#include "foundation/text_helpers.h"
#include "tests/services_client.h"

namespace harbex_test {
namespace {

// The top-level members of one log line.
class LogLineReader : public ult::json::json_callback {
 public:
  void on_object_begin() override { ++depth_; }
  void on_named_object_begin(const std::wstring&) override { ++depth_; }
  void on_object_end() override { --depth_; }
  void on_member(const std::wstring& key, const ult::json::json_value& value) override {
    // Depth 1 is the line's own object, so a nested member that is also called "path" cannot
    // replace the outer one.
    if (depth_ != 1) return;
    const std::string text = WideToUtf8(value.text);
    if (key == L"service") request.service = text;
    if (key == L"path") path = text;
    if (key == L"query") request.query = text;
    if (key == L"signature") request.signature = text;
  }

  LoggedRequest request;
  std::string path;

 private:
  int depth_ = 0;
};

}  // namespace

std::vector<LoggedRequest> LoggedRequests(const std::string& path) {
  std::vector<LoggedRequest> requests;
  const std::string log = ReadServicesLog();
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::wstring line = Utf8ToWide(log.substr(start, end - start));
    // Steps over the newline; after a last line without one, start becomes the log's size plus 1
    // and the loop ends.
    start = end + 1;
    LogLineReader reader;
    ult::json::parse(line.data(), static_cast<int>(line.size()), &reader);
    if (reader.path == path) requests.push_back(reader.request);
  }
  return requests;
}

}  // namespace harbex_test
