// Exits with FileExists of its one argument: 1 when the path exists, 0 otherwise (2 without an argument).
#include "foundation/file_helpers.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  return FileExists(argv[1]) ? 1 : 0;
}
