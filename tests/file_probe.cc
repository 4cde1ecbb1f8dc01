// Test helper: what another process of the same user can do to a file that a test holds, or how it can keep a file
// from a test. One action per run, named by the first argument:
//   write <path>               opens it for writing, sharing everything, and writes a byte at its start
//   replace <path> <program>   copies the program beside it and moves the copy over it, as a process renames its
//                              own program over a download
//   rename <path>              moves it to <path>.moved
//   delete <path>              deletes it
//   keep <path> <event>        opens it for reading and writing, sharing both as an editor or a scanner does, sets
//                              the named event and keeps the file so for at most a minute (or until it is ended)
// Exit code 0 when the action was done, 1 when the system refused it, 2 for a command line it does not know.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

bool Write(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, "X", 1, &written, nullptr);
  CloseHandle(file);
  return ok && written == 1;
}

bool Replace(const std::wstring& path, const std::wstring& program) {
  const std::wstring copy = path + L".swap";
  return CopyFileW(program.c_str(), copy.c_str(), FALSE) &&
         MoveFileExW(copy.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool Keep(const std::wstring& path, const std::wstring& eventName) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HANDLE kept = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
  if (kept != nullptr) {
    SetEvent(kept);
    CloseHandle(kept);
    Sleep(60000);
  }
  CloseHandle(file);
  return kept != nullptr;
}

int Act(int count, wchar_t** arguments) {
  if (count < 3) return 2;
  const std::wstring action = arguments[1];
  const std::wstring path = arguments[2];
  bool done = false;
  if (action == L"write" && count == 3) {
    done = Write(path);
  } else if (action == L"replace" && count == 4) {
    done = Replace(path, arguments[3]);
  } else if (action == L"rename" && count == 3) {
    done = MoveFileExW(path.c_str(), (path + L".moved").c_str(), 0) != FALSE;
  } else if (action == L"delete" && count == 3) {
    done = DeleteFileW(path.c_str()) != FALSE;
  } else if (action == L"keep" && count == 4) {
    done = Keep(path, arguments[3]);
  } else {
    return 2;
  }
  return done ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return 2;
  const int code = Act(count, arguments);
  LocalFree(arguments);
  return code;
}
