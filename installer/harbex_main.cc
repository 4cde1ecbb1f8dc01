// The installer program's entry and exit.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "state/process_state.h"
#include "installer/startup.h"
#include "platform/atl/atlapp.h"

WTL::CAppModule _Module;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR arguments, int showCommand) {
  // A process that holds this name is an installer (or setup) at work; this start then does nothing at all.
  HANDLE running = CreateMutexA(nullptr, TRUE, "Kz_OnlineInstallerIsRunning");
  const DWORD error = GetLastError();
  if (running != nullptr) CloseHandle(running);
  if (running == nullptr || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) return 0;

  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  InitBaseDirectory();
  LoadInstallConfig();
  InitUiStrings();
  ReadCommandLine(arguments);
  StoreModulePath();

  _Module.Init(nullptr, instance);
  const int exitCode = Run(arguments, showCommand);
  _Module.Term();
  if (SUCCEEDED(com)) CoUninitialize();
  WriteStatusMark(L"RunTorvanePath", L"NotStartTorvane");
  WriteStatusMark(L"Quit", L"1");
  return exitCode;
}
