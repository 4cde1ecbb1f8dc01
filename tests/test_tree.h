// The trees of test files that the build lays out beside the archives and packages it makes of them: the files
// lie below <dir>src\ and <dir>manifest.txt lists their entry paths ('/'-separated, UTF-8, one a line).
#pragma once

#include <string>
#include <vector>

namespace harbex_test {

// The entry paths of <dir>manifest.txt, in its order; empty when the manifest is missing.
std::vector<std::wstring> ReadTreeManifest(const std::wstring& dir);

// The bytes of the entry's file below <dir>src\, or an empty string when it cannot be read.
std::string ReadTreeFile(const std::wstring& dir, const std::wstring& entry);

}  // namespace harbex_test
