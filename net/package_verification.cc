// The MD5 half of the package checks. The signature half lies in package_signature.cc, so that a program that
// needs only VerifyFileTrust (the offer downloader) does not pull in the installer's process-wide state.
#include "net/package_verification.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/md5.h"
#include "foundation/scoped_file.h"
#include "state/process_state.h"

namespace {

// The piece of a file that is read and digested at a time.
constexpr std::uint64_t kReadPiece = 64 * 1024;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty actual text (a digest that could not be computed) equals nothing, not even an empty expected text.
int SameMd5Text(const std::string& actual, const char* expected) {
  if (actual.empty() || std::strlen(expected) != actual.size()) return 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (LowerAscii(actual[i]) != LowerAscii(expected[i])) return 0;
  }
  return 1;
}

}  // namespace

std::string GetHandleMd5(HANDLE file) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return std::string();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return std::string();
  // Only the announced package size counts, so a package with bytes appended still matches; with no size known
  // yet the whole file is the package.
  long long count = size.QuadPart;
  if (g_packageSize > 0 && g_packageSize < count) count = g_packageSize;
  return GetFilePartMd5(file, 0, static_cast<std::uint64_t>(count));
}

bool DigestFilePart(HANDLE file, std::uint64_t position, std::uint64_t count, MD5Context* digest) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER start;
  start.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::vector<unsigned char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(count, kReadPiece)));
  while (count > 0) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(count, piece.size()));
    DWORD read = 0;
    if (!ReadFile(file, piece.data(), wanted, &read, nullptr) || read == 0) return false;
    digest->Update(piece.data(), read);
    count -= read;
  }
  return true;
}

std::string GetFilePartMd5(HANDLE file, std::uint64_t position, std::uint64_t count) {
  MD5Context digest;
  return DigestFilePart(file, position, count, &digest) ? digest.Finish().ToString() : std::string();
}

std::string GetFileMd5(const wchar_t* path) {
  if (path == nullptr) return std::string();
  ScopedFile file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::string();
  return GetHandleMd5(file.get());
}

std::string GetDataMd5(const void* data, int length) {
  if (data == nullptr || length <= 0) return std::string();
  return MD5Buffer(data, length).ToString();
}

int CheckFileMd5(const wchar_t* path, const char* expectedMd5) {
  if (path == nullptr || expectedMd5 == nullptr) return 0;
  return SameMd5Text(GetFileMd5(path), expectedMd5);
}

int CheckHandleMd5(HANDLE file, const char* expectedMd5) {
  if (expectedMd5 == nullptr) return 0;
  return SameMd5Text(GetHandleMd5(file), expectedMd5);
}

int CheckDataMd5(const void* data, int length, const char* expectedMd5) {
  if (data == nullptr || expectedMd5 == nullptr || length <= 0) return 0;
  return SameMd5Text(GetDataMd5(data, length), expectedMd5);
}

int CheckFilePartMd5(HANDLE file, std::uint64_t position, std::uint64_t count, const char* expectedMd5) {
  if (expectedMd5 == nullptr) return 0;
  return SameMd5Text(GetFilePartMd5(file, position, count), expectedMd5);
}
