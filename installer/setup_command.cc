#include "installer/setup_command.h"

#include <windows.h>

#include <algorithm>

#include "foundation/scoped_file.h"
#include "state/process_state.h"

namespace {

std::wstring Flag(const wchar_t* name, int value) {
  return std::wstring(name) + (value != 0 ? L"1" : L"0");
}

// A text for the inside of one double-quoted argument. A double quote in it (an offer id of the offer list
// can hold one) would end the argument early and pass the rest to the setup as switches of its own; no folder
// or offer id needs one, so it is left out.
std::wstring InsideQuotes(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'"'), text.end());
  return text;
}

}  // namespace

std::wstring BuildSetupConfig() {
  const std::wstring options = Flag(L"-dsc:", g_desktopShortcut) + L" " + Flag(L"-ssc:", g_startupShortcut) + L" " +
                               Flag(L"-qsc:", g_quickLaunchShortcut) + L" " + Flag(L"-sdc:", g_setDefaultBrowser) +
                               L" " + Flag(L"-ueip:", g_ueip) + L" " + Flag(L"-frun:", g_runWhenFinished) +
                               L" -binfo:{" + InsideQuotes(g_bindInfo) + L"}";
  return L"/Config=\"" + options + L"\"";
}

SetupCommand BuildSetupCommand(const std::wstring& packagePath, const std::wstring& installDir,
                               const std::wstring& config) {
  SetupCommand command;
  const std::size_t lastBackslash = packagePath.rfind(L'\\');
  if (lastBackslash != std::wstring::npos) {
    // "C:" alone would mean the drive's current folder, not its root.
    const bool driveRoot = lastBackslash == 2 && packagePath[1] == L':';
    command.workingDirectory = packagePath.substr(0, driveRoot ? lastBackslash + 1 : lastBackslash);
  }
  std::wstring arguments = L"/S";
  if (!installDir.empty()) {
    std::wstring folder = InsideQuotes(installDir);
    // A backslash right before the closing quote would make the setup read that quote as part of the folder.
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    arguments += L" /KzPath=\"" + folder + L"\"";
  }
  arguments += L" " + config;
  command.commandLine = L"\"" + packagePath + L"\" " + arguments;
  return command;
}

bool RunSetupPackage(HeldPackage package) {
  g_cmdLineInstallDir = g_installDir;
  const SetupCommand command = BuildSetupCommand(package.path(), g_installDir, BuildSetupConfig());
  PROCESS_INFORMATION process = {};
  if (!package.Start(command.commandLine, command.workingDirectory, &process)) return false;
  g_setupStarted = 1;
  ScopedFile thread(process.hThread);
  ScopedFile setup(process.hProcess);
  WaitForSingleObject(setup.get(), INFINITE);
  return true;
}
