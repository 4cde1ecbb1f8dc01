// A downloaded program held open from its check to its start, so that the file that passed the check is the file
// that runs. Such a file lies in a folder that every process of the user can write, and the program that starts it
// may run with administrator rights: it is opened once, for reading, letting others read it but neither write,
// rename nor delete it, judged through that handle, and started while the hold lasts. Windows starts a program
// only from a file that nobody has open for writing, and the open of CreateProcessW shares reading, so the hold is a
// read handle: a file that was just written is closed and held anew before it is judged.
#pragma once

#include <windows.h>

#include <string>

class HeldPackage {
 public:
  // Holds nothing.
  HeldPackage() = default;
  // Holds the existing file at path; nothing is held when it cannot be opened so (it is missing, or another
  // handle may write, rename or delete it).
  explicit HeldPackage(const std::wstring& path);
  // Ends the hold.
  ~HeldPackage();
  // The hold moves; the other object holds nothing afterwards.
  HeldPackage(HeldPackage&& other) noexcept;
  // Ends this object's own hold first.
  HeldPackage& operator=(HeldPackage&& other) noexcept;
  HeldPackage(const HeldPackage&) = delete;
  HeldPackage& operator=(const HeldPackage&) = delete;

  bool held() const { return file_ != INVALID_HANDLE_VALUE; }
  // The open file, for the checks to read; INVALID_HANDLE_VALUE when nothing is held.
  HANDLE handle() const { return file_; }
  // The path it was opened by, also when that failed; empty when none was given.
  const std::wstring& path() const { return path_; }

  // Starts the held file as a program: CreateProcessW with its path as the application name, commandLine, no
  // inherited handles, no creation flags, the caller's environment, workingDirectory (empty: the caller's) and a
  // zeroed STARTUPINFOW with its size. The hold ends once CreateProcessW has returned, whatever its result. True
  // with the new process's handles in *process, for the caller to close; false when nothing was held or the
  // process was not created.
  bool Start(const std::wstring& commandLine, const std::wstring& workingDirectory, PROCESS_INFORMATION* process);
  // Ends the hold now; nothing is held afterwards.
  void Release();

 private:
  std::wstring path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};
