// Another process at a file, through the test helper harbex_file_probe.exe (<build>\bin\): a test asks it to
// change a file that the code under test holds, or has it keep a file open while the code tries its own change.
// Programs that use these depend on the target harbex_file_probe.
#pragma once

#include <windows.h>

#include <string>

namespace harbex_test {

// The changes another process tries on a file.
enum class FileChange {
  kWrite,    // opens it for writing and writes a byte
  kReplace,  // moves a copy of another program over it
  kRename,   // moves it to <path>.moved
  kDelete,   // deletes it
};
// Every change, for tables of cases.
constexpr FileChange kEveryFileChange[] = {FileChange::kWrite, FileChange::kReplace, FileChange::kRename,
                                           FileChange::kDelete};
// The change's name, for test output.
const wchar_t* FileChangeName(FileChange change);

// Has another process try the change on the file at path and waits for it; true when the change was made. kReplace
// puts a copy of replacement in the file's place.
bool ChangedByAnotherProcess(FileChange change, const std::wstring& path, const std::wstring& replacement = L"");

// The file at path kept open by another process for reading and writing, sharing both, from construction until
// the object goes: meanwhile nobody can hold it for reading only, move another file over it or delete it.
class FileKeptByAnotherProcess {
 public:
  explicit FileKeptByAnotherProcess(const std::wstring& path);
  ~FileKeptByAnotherProcess();
  FileKeptByAnotherProcess(const FileKeptByAnotherProcess&) = delete;
  FileKeptByAnotherProcess& operator=(const FileKeptByAnotherProcess&) = delete;

  // Whether the other process has the file open.
  bool keeping() const { return keeping_; }
  // Ends the other process, so the file is free again.
  void LetGo();

 private:
  HANDLE process_ = nullptr;
  bool keeping_ = false;
};

}  // namespace harbex_test
