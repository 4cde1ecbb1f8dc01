// The start record that the demo's stand-in programs leave beside themselves, so that a test or the demo script
// can tell whether, how and where a program was started.
#pragma once

#include <string>

// Writes "<this program's path>.mark" with two UTF-8 lines ending in CR LF: the command line the program got and
// its current directory. True when the whole record was written.
bool WriteRunMark();

// The path of this program's own file; empty when it does not fit MAX_PATH.
std::wstring OwnProgramPath();
