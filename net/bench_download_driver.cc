// Benchmark driver (scripts/bench-download): downloads one package the way the installer does, and prints one
// JSON line with what it measured.
//   bench_download_driver segmented <url> <size> <md5> <folder> [<kill-at-percent>]
//       the segmented downloader with its watchdog, into <folder>\kz_offline\; with a kill percent the process
//       ends itself by force as soon as that percent is posted, as a killed installer would
//   bench_download_driver single <url> <size> <file>
//       one plain GET over WinINet, for comparison
#include <windows.h>
#include <psapi.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/text_helpers.h"
#include "state/process_state.h"
#include "state/window_messages.h"
#include "net/muti_download_helper.h"
#include "net/package_verification.h"

namespace {

// Identifies the timer in SetTimer, KillTimer and the WM_TIMER branch of WindowProc.
constexpr UINT_PTR kWatchdogTimer = 4;
constexpr UINT kWatchdogMs = 5000;

// State of one segmented run. It lives on the stack of Segmented, and WindowProc reaches it
// through g_run.
struct Run {
  CMutiDownloadHelper downloader;
  // A negative value means the run is never killed.
  int killAtPercent = -1;
  int result = -1;  // 1 complete, 0 given up
};
// Set before the downloader is given the window. It is still null while the window is being
// created, when messages fall through to DefWindowProcW.
Run* g_run = nullptr;

double Seconds(ULONGLONG fromMs) { return (GetTickCount64() - fromMs) / 1000.0; }

PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters;
}

// Prints two JSON members without braces or a trailing comma; the caller prints the opening part,
// ending in a comma, and the closing brace.
void PrintMemory(const PROCESS_MEMORY_COUNTERS& counters) {
  std::printf("\"peak_working_set\": %lu, \"peak_private\": %lu", static_cast<unsigned long>(counters.PeakWorkingSetSize),
              static_cast<unsigned long>(counters.PeakPagefileUsage));
}

// A run ends by one of two messages, one for a complete package and WM_CLOSE for giving up. Each
// stores the result before it posts the quit message that ends the loop in Segmented.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CAsynDataDown_Progress) {
    // Compares with "at least" because the posted percent may skip values: with a limit of 50, a
    // step from 49 to 52 ends the process at 52.
    if (g_run->killAtPercent >= 0 && static_cast<int>(wParam) >= g_run->killAtPercent) {
      std::printf("{\"mode\": \"segmented\", \"killed_at_percent\": %d, \"downloaded_this_run\": %llu, ",
                  static_cast<int>(wParam), g_run->downloader.GetDownloadedThisRun());
      PrintMemory(Memory());
      std::printf("}\n");
      // TerminateProcess does not flush the C runtime's buffers, so without this the line could be
      // lost when stdout is a pipe or a file.
      std::fflush(stdout);
      // Exit code 3 sets a deliberate kill apart from 0 (complete and verified), 1 (not so) and 2
      // (bad usage or failed setup).
      TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
  }
  if (message == WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL) {
    g_run->result = 1;
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_CLOSE) {
    g_run->result = 0;
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_TIMER && wParam == kWatchdogTimer) {
    g_run->downloader.CheckIdleThreads();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int Segmented(const std::string& url, std::uint64_t size, const std::string& md5, const std::wstring& folder,
              int killAtPercent) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"HarbexBenchDriver";
  RegisterClassW(&windowClass);
  // A message-only window: the driver runs without a display.
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
  Run run;
  g_run = &run;
  run.killAtPercent = killAtPercent;
  run.downloader.SetWorkDir(window, folder.c_str());
  // Taken before PrepareTask, so the reported time includes the preparation; it ends before the
  // MD5 check.
  const ULONGLONG begin = GetTickCount64();
  if (run.downloader.PrepareTask(size, md5.c_str(), 0) != 1) {
    std::fprintf(stderr, "PrepareTask failed\n");
    return 2;
  }
  // Read between PrepareTask and Start, so it holds what an earlier run left behind, before any
  // new bytes are added.
  const std::uint64_t kept = run.downloader.GetDownloadedTotal();
  // A Start that does not return 1 is accepted when the whole package was already there. The loop
  // below then still waits for a message that ends the run.
  if (run.downloader.Start(url.c_str()) != 1 && kept != size) {
    std::fprintf(stderr, "Start failed\n");
    return 2;
  }
  SetTimer(window, kWatchdogTimer, kWatchdogMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  KillTimer(window, kWatchdogTimer);
  const double seconds = Seconds(begin);
  // The workers are stopped before the memory figures are taken and the finished file is read.
  run.downloader.StopAllThreads();
  // Taken before the check below, which reads the whole package into one buffer.
  const PROCESS_MEMORY_COUNTERS memory = Memory();

  g_packageSize = static_cast<int>(size);
  const std::wstring finalPath = run.downloader.GetFinalPath();
  // A run that was given up reports 0 here without reading the file.
  const int md5Ok = run.result == 1 ? CheckFileMd5(finalPath.c_str(), md5.c_str()) : 0;
  std::printf("{\"mode\": \"segmented\", \"complete\": %d, \"md5_ok\": %d, \"seconds\": %.3f, \"size\": %llu, "
              "\"kept_at_start\": %llu, \"downloaded_this_run\": %llu, ",
              run.result, md5Ok, seconds, size, kept, run.downloader.GetDownloadedThisRun());
  PrintMemory(memory);
  std::printf("}\n");
  return run.result == 1 && md5Ok ? 0 : 1;
}

// Downloads over a single connection. Success is judged only by the byte count matching the given
// size; the content is not checked.
int Single(const std::string& url, std::uint64_t size, const std::wstring& path) {
  const ULONGLONG begin = GetTickCount64();
  HINTERNET internet = InternetOpenW(L"ReVidedozEzore", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  // These flags fetch from the server instead of the local cache and store nothing there, so
  // repeated runs measure a real download.
  HINTERNET request = internet ? InternetOpenUrlA(internet, url.c_str(), nullptr, 0,
                                                   INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                               : nullptr;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::uint64_t total = 0;
  if (request != nullptr && file != INVALID_HANDLE_VALUE) {
    // Static to keep 64 KiB off the stack.
    static char buffer[65536];
    DWORD read = 0;
    // A successful read of 0 bytes marks the end of the body. A failed read ends the loop too and
    // shows up as a total below the expected size.
    while (InternetReadFile(request, buffer, sizeof(buffer), &read) && read > 0) {
      DWORD written = 0;
      WriteFile(file, buffer, read, &written, nullptr);
      total += read;
    }
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (request != nullptr) InternetCloseHandle(request);
  if (internet != nullptr) InternetCloseHandle(internet);
  // The size printed here is the number of bytes received, not the size asked for.
  std::printf("{\"mode\": \"single\", \"complete\": %d, \"seconds\": %.3f, \"size\": %llu, ", total == size ? 1 : 0,
              Seconds(begin), total);
  PrintMemory(Memory());
  std::printf("}\n");
  return total == size ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // argc counts the program name, so 6 means the mode and four arguments, and 7 adds the kill
  // percent.
  if (mode == "segmented" && (argc == 6 || argc == 7)) {
    return Segmented(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4], Utf8ToWide(argv[5]),
                     argc == 7 ? std::atoi(argv[6]) : -1);
  }
  if (mode == "single" && argc == 5) return Single(argv[2], std::strtoull(argv[3], nullptr, 10), Utf8ToWide(argv[4]));
  // Goes to stderr so that stdout carries nothing but the JSON line.
  std::fprintf(stderr,
               "usage: bench_download_driver segmented <url> <size> <md5> <folder> [<kill-at-percent>]\n"
               "       bench_download_driver single <url> <size> <file>\n");
  return 2;
}
