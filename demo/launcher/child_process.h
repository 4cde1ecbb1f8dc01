// Starting a program with a temporary folder of its own and following it to its end, for the demo's launcher and
// the end-to-end tests: the installer keeps its work folder kz_offline and its bind folder kz_bind_tmp under the
// temporary folder, so every run that must not see another run's files gets its own.
#pragma once

#include <windows.h>

#include <string>

// This process's environment as a block for CreateProcessW (each "NAME=value" ends with a NUL, the block with one
// more), with TEMP and TMP set to folder and every other variable kept.
std::wstring EnvironmentWithTempFolder(const std::wstring& folder);

// One started program. Owns its process handle; letting go of the object does not end the program.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the command line (the program's quoted path first) in the folder cwd, with the environment block
  // (null: this process's). False when it could not be started or this object holds a program already.
  bool Start(const std::wstring& commandLine, const std::wstring& cwd, const std::wstring* environment);
  // Waits at most ms milliseconds for the program's end; true once it has ended.
  bool Wait(DWORD ms);
  // Ends the program at once (exit code 9) unless it has ended, and waits for the end.
  void Kill();
  // The exit code once the program has ended; -1 while it runs or when none was started.
  int ExitCode() const;

  HANDLE handle() const { return process_; }
  DWORD id() const { return id_; }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};
