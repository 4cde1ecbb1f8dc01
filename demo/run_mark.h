// The start record that the demo's stand-in programs and the signed test programs leave beside themselves, so that
// a test or the demo script can tell whether, how and where a program was started.
#pragma once

#include <string>

// Writes "<this program's path>.mark" with two UTF-8 lines ending in CR LF: the command line the program got and
// its current directory. The record appears whole or not at all (WriteWholeFile), so a reader that polls for it
// never reads it half made. True when the whole record was written.
bool WriteRunMark();

// Puts a file holding exactly bytes at path so that no reader ever sees it half made: the bytes go to a temporary
// file beside it, which then replaces path in one rename. True when path holds the bytes; otherwise path is as it
// was and the temporary file is gone.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);

// The path of this program's own file; empty when it does not fit MAX_PATH.
std::wstring OwnProgramPath();
