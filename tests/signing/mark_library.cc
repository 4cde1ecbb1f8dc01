// A stand-in for a setup package that passes the signature checks but cannot be started: signed like the mark
// program, it is a library, which CreateProcessW refuses to run.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
