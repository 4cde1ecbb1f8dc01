// Helpers shared by the test programs: the source and build folders as Windows paths, a temporary folder that
// cleans up after itself, folder listings, whole-file reads and writes, UTF-8 text as UTF-16, and running a
// program to its end.
#pragma once

#include <windows.h>

#include <set>
#include <string>

namespace harbex_test {

// The source and build folders (from HARBEX_SOURCE_DIR and HARBEX_BUILD_DIR) as Windows paths ending with a
// backslash; empty when the variable is not set.
std::wstring SourceDir();
std::wstring BuildDir();
// The folder of the built programs and DLLs (<build>\bin\).
std::wstring BinDir();

// A copy of the small mark program that the build signed for the tests (kind: "unsigned", "maker", "maker-case",
// "near", "other", "tampered"); started, it writes <its path>.mark.
std::wstring SignedProgramPath(const std::wstring& kind);
// The small library signed beside it in the same kinds: it passes the signature checks, but no process can be
// started from it.
std::wstring SignedLibraryPath(const std::wstring& kind);

// A fresh folder under the temporary folder, removed with everything in it when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The folder's path, ending with a backslash.
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Removes a folder and everything below it; true when it is gone afterwards.
bool RemoveTree(const std::wstring& path);

// The names of the files (not the folders) directly in the folder path, which may end with a backslash; empty
// when it cannot be listed.
std::set<std::wstring> FilesIn(const std::wstring& path);
// The names of everything directly in the folder path (files, folders and links), which may end with a
// backslash; empty when it cannot be listed.
std::set<std::wstring> EntriesIn(const std::wstring& path);

bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The whole file, or an empty string when it cannot be read. The file is opened with every sharing mode, so that
// one that its writer has just renamed into place, and still holds open from the rename, can be read.
std::string ReadFileBytes(const std::wstring& path);

// The UTF-8 text as UTF-16 (invalid sequences as U+FFFD).
std::wstring WideFromUtf8(const std::string& utf8);

// Starts the command line in the folder cwd (null: the current one), waits at most timeout_ms and returns the
// exit code; -1 when the program could not be started or did not end in time (it is then terminated).
int RunProcess(const std::wstring& command_line, const wchar_t* cwd, DWORD timeout_ms);

}  // namespace harbex_test
