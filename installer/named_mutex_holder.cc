// Test helper: holds the named mutex that its argument text names for at most a minute (or until it is ended),
// so that a test can see a name held by another process. Exit code 1 when the mutex cannot be made.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, arguments);
  if (mutex == nullptr) return 1;
  Sleep(60000);
  CloseHandle(mutex);
  return 0;
}
