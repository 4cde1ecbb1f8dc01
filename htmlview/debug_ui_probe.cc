// A test program: asks a folder bundle for the local file named by its first argument, as the engine would ask
// for a resource, so that a test can see whether the "File not found" box comes (the rest of the command line,
// "-DebugUi" or not, is what the bundle reads).
#include <windows.h>
#include <shellapi.h>

#include "htmlview/html_bundle.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HtmlBundle bundle(L"", nullptr, nullptr);
  HL_NMHDR_LOAD_DATA request = {};
  request.uri = argv[1];
  request.dataType = HLRT_DATA_IMAGE;
  return bundle.OnLoadData(request) ? 1 : 0;
}
