// A stand-in for a downloaded offer or setup package: when started, it leaves the mark file "<own path>.mark"
// with two UTF-8 lines, the command line it got and its current directory, so that a test can tell whether,
// how and where a program was started. Exit code 0 when the mark was written, 1 otherwise.
#include <windows.h>

#include "demo/run_mark.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return WriteRunMark() ? 0 : 1; }
