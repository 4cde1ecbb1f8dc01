// The run of the downloaded setup package: its command line (silent switch, install folder, the user's
// options), its working directory, and the wait for it. The package itself is an outside program; what it does
// with the switches and its exit code are its own.
#pragma once

#include <string>

#include "net/held_package.h"

// "/Config=" and, in double quotes, the option text "-dsc:%d -ssc:%d -qsc:%d -sdc:%d -ueip:%d -frun:%d
// -binfo:{%s}" of g_desktopShortcut, g_startupShortcut, g_quickLaunchShortcut, g_setDefaultBrowser, g_ueip and
// g_runWhenFinished (each 1 when on, else 0) and g_bindInfo, however long the selection text is; a double
// quote in the selection text is left out, so that it cannot end the quoted option text.
std::wstring BuildSetupConfig();

// What the setup package is started with.
struct SetupCommand {
  std::wstring commandLine;       // the quoted package path, then the arguments
  std::wstring workingDirectory;  // the package's folder; empty when the path names no folder
};

// For the package at packagePath and the install folder installDir: the command line "<packagePath>" /S, then
// /KzPath="<installDir without its trailing backslashes and any double quote>" when installDir is not empty,
// then config, single spaces between; the working directory is packagePath without its last component (a
// drive's root keeps its backslash). Whole texts of any length; nothing is cut.
SetupCommand BuildSetupCommand(const std::wstring& packagePath, const std::wstring& installDir,
                               const std::wstring& config);

// Runs the held package with the command of its path, g_installDir and BuildSetupConfig, on the setup thread:
// g_cmdLineInstallDir := g_installDir, HeldPackage::Start (the package path also as the application name, no
// inherited handles, the installer's environment; the hold ends once the process is created or refused),
// g_setupStarted := 1 once the process exists, then waits for it without a time-out and closes its handles.
// Returns whether the process was created; the exit code is not read.
bool RunSetupPackage(HeldPackage package);
