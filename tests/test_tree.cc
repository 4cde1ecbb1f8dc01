/*
 * Reads a test tree's manifest and files; dir must end with a backslash, as names are appended
 * directly.
 */
#include "tests/test_tree.h"

#include "tests/test_support.h"

namespace harbex_test {

std::vector<std::wstring> ReadTreeManifest(const std::wstring& dir) {
  std::vector<std::wstring> names;
  const std::string text = ReadFileBytes(dir + L"manifest.txt");
  // Each entry needs its closing newline: a last line without one is dropped, and a blank line
  // gives an empty name.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    names.push_back(WideFromUtf8(text.substr(start, end - start)));
  return names;
}

std::string ReadTreeFile(const std::wstring& dir, const std::wstring& entry) {
  std::wstring path = dir + L"src\\" + entry;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return ReadFileBytes(path);
}

}  // namespace harbex_test
