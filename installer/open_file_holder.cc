// Test helper: holds the file that its argument text names open for reading and writing, sharing it for reading
// only, for at most a minute (or until it is ended), as a program of another process of the user may hold a file:
// it can be read meanwhile, but not written, renamed or deleted by anyone else. Exit code 1 when the file cannot
// be opened.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
  HANDLE file =
      CreateFileW(arguments, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  Sleep(60000);
  CloseHandle(file);
  return 0;
}
