// The page-source record of a view window: where its page comes from and the window settings the view copies
// when it is constructed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

enum ViewSourceKind : std::int32_t {
  SourceFolder = 0,       // a page file in a folder; `page` is its full path
  SourceZipFile = 1,      // a zip file named by `packagePath`; `page` is the entry of the page
  SourceZipMemory = 2,    // zip bytes at `value`, `size` of them
  SourceZipResource = 3,  // a "ZIP" resource `value` of `module`
  SourcePackage = 4,      // a file package named by `packagePath`
};

struct ViewCreateParams {
  std::int32_t kind = SourceFolder;
  std::wstring page;
  // Per kind: 0, the address of this record's own packagePath, the zip bytes, or the resource identifier. For the
  // kinds that point into the record, the record must stay where it is until the view has copied it.
  std::uintptr_t value = 0;
  std::uint32_t size = 0;
  HMODULE module = nullptr;
  std::uint32_t subscription = 0;  // event groups the view's handler subscribes to; 0xFFFF is every group
  bool resizable = false;
  bool layered = false;
  wchar_t packagePath[MAX_PATH] = {};
  bool keepSystemFrame = false;

  ViewCreateParams() = default;
  // The record may hold a pointer to itself: copying it would leave the copy pointing at the original.
  ViewCreateParams(const ViewCreateParams&) = delete;
  ViewCreateParams& operator=(const ViewCreateParams&) = delete;
};

// Fills `record` for the source `kind` (0 folder, 1 zip file, 3 zip resource; the others are refused).
// Kind 0: page becomes <program folder>UiResource\<page>. Kind 1: packagePath becomes `packagePath` when given and
// not empty, else <program folder> followed by `packageFile` (or "insui.dat"); a path that does not fit the field
// refuses the record. Kind 3: value becomes the resource identifier `value`. On success the window settings are
// reset to subscription 0, resizable, not layered (keepSystemFrame is left alone) and the result is true. A null
// page or record gives false with the record unchanged; another kind gives false after kind, module and size have
// been set.
bool InitViewCreateParams(std::int32_t kind, std::uintptr_t value, const wchar_t* page, ViewCreateParams* record,
                          const wchar_t* packagePath, const wchar_t* packageFile);
