// The demo's and the benchmarks' launcher: starts a Windows program with a temporary folder of its own and a
// chosen current directory (which Wine's own start-up cannot give: it takes TEMP and TMP from the prefix's
// registry), waits for its end and prints what it saw, one "name=value" line each:
//   first_screen_ms   time from the start to the first visible, painted window of the --window class
//   peak_working_set  the program's largest working set in bytes (--memory), sampled every 20 ms
//   exit_code         the program's exit code, or "timeout" when it was ended after --timeout-ms
//
//   harbex_launch [--temp DIR] [--cwd DIR] [--args TEXT] [--window CLASS [--end-at-window]] [--memory]
//                 [--timeout-ms N] PROGRAM
// The exit code is the program's; 124 after a time-out, 125 when the program could not be started, 126 for a
// bad command line.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "demo/launcher/child_process.h"
#include "demo/launcher/screen_watch.h"
#include "foundation/file_helpers.h"

namespace {

struct Options {
  std::wstring temp;
  std::wstring cwd;
  std::wstring arguments;
  std::wstring windowClass;
  bool endAtWindow = false;
  bool memory = false;
  DWORD timeoutMs = 600000;
  std::wstring program;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring name = argv[i];
    const bool hasValue = i + 1 < argc;
    if (name == L"--temp" && hasValue) {
      options.temp = argv[++i];
    } else if (name == L"--cwd" && hasValue) {
      options.cwd = argv[++i];
    } else if (name == L"--args" && hasValue) {
      options.arguments = argv[++i];
    } else if (name == L"--window" && hasValue) {
      options.windowClass = argv[++i];
    } else if (name == L"--timeout-ms" && hasValue) {
      options.timeoutMs = static_cast<DWORD>(_wtoi(argv[++i]));
    } else if (name == L"--end-at-window") {
      options.endAtWindow = true;
    } else if (name == L"--memory") {
      options.memory = true;
    } else if (i == argc - 1 && name.compare(0, 2, L"--") != 0) {
      options.program = name;
    } else {
      return false;
    }
  }
  return !options.program.empty() && (!options.endAtWindow || !options.windowClass.empty());
}

double MillisecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
}

SIZE_T PeakWorkingSet(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters = {sizeof(counters)};
  if (!GetProcessMemoryInfo(process, &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize > counters.WorkingSetSize ? counters.PeakWorkingSetSize
                                                               : counters.WorkingSetSize;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs("usage: harbex_launch [--temp DIR] [--cwd DIR] [--args TEXT] [--window CLASS [--end-at-window]] "
               "[--memory] [--timeout-ms N] PROGRAM\n", stderr);
    return 126;
  }
  std::wstring environment;
  if (!options.temp.empty()) {
    CreateDirectoryPath(options.temp);
    environment = EnvironmentWithTempFolder(options.temp);
  }

  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  ChildProcess child;
  std::wstring commandLine = L"\"" + options.program + L"\"";
  if (!options.arguments.empty()) commandLine += L" " + options.arguments;
  if (!child.Start(commandLine, options.cwd, options.temp.empty() ? nullptr : &environment)) {
    std::fprintf(stderr, "harbex_launch: cannot start %ls (error %lu)\n", options.program.c_str(), GetLastError());
    return 125;
  }

  bool windowSeen = options.windowClass.empty();
  SIZE_T peak = 0;
  DWORD lastSample = 0;
  bool ended = false;
  for (;;) {
    ended = child.Wait(windowSeen ? 20 : 2);
    if (ended || MillisecondsSince(start) > options.timeoutMs) break;
    if (!windowSeen) {
      HWND window = FindVisibleWindow(child.id(), options.windowClass.c_str());
      if (window != nullptr && LooksPainted(CaptureWindowImage(window))) {
        windowSeen = true;
        std::printf("first_screen_ms=%.0f\n", MillisecondsSince(start));
        std::fflush(stdout);
        if (options.endAtWindow) break;
      }
    }
    if (options.memory && GetTickCount() - lastSample >= 20) {
      const SIZE_T sample = PeakWorkingSet(child.handle());
      if (sample > peak) peak = sample;
      lastSample = GetTickCount();
    }
  }
  if (options.memory) std::printf("peak_working_set=%lu\n", static_cast<unsigned long>(peak));
  if (!ended) {
    child.Kill();
    if (!options.endAtWindow) {
      std::printf("exit_code=timeout\n");
      return 124;
    }
  }
  std::printf("exit_code=%d\n", child.ExitCode());
  return child.ExitCode();
}
