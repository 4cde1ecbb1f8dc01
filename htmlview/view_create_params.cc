/*
 * Fills a page-source record for one of three source kinds, then resets the window settings shared
 * by them. Each case sets the page and value its kind needs, and a refused kind or path returns
 * before the settings are touched.
 */
#include "htmlview/view_create_params.h"

#include "foundation/file_helpers.h"

namespace {

// Copies text into the record's package path; false, leaving the field alone, when it does not fit.
bool SetPackagePath(ViewCreateParams* record, const std::wstring& path) {
  // The terminator needs a place too: with MAX_PATH at 260, the longest accepted path has 259
  // characters.
  if (path.size() >= MAX_PATH) return false;
  path.copy(record->packagePath, path.size());
  record->packagePath[path.size()] = L'\0';
  return true;
}

}  // namespace

bool InitViewCreateParams(std::int32_t kind, std::uintptr_t value, const wchar_t* page, ViewCreateParams* record,
                          const wchar_t* packagePath, const wchar_t* packageFile) {
  if (page == nullptr || record == nullptr) return false;
  record->kind = kind;
  record->module = nullptr;
  record->size = 0;
  const std::wstring programFolder = GetModuleDirectory(nullptr);
  switch (kind) {
    case SourceFolder:
      record->page = programFolder + L"UiResource\\" + page;
      record->value = 0;
      break;
    case SourceZipFile: {
      const std::wstring path = (packagePath != nullptr && *packagePath != L'\0')
                                    ? std::wstring(packagePath)
                                    : programFolder + (packageFile != nullptr ? packageFile : L"insui.dat");
      // Runs before value and page are assigned, so a refused path leaves both as they were.
      if (!SetPackagePath(record, path)) return false;
      // Points into the record itself, so it holds only while the record lives at this address.
      record->value = reinterpret_cast<std::uintptr_t>(record->packagePath);
      record->page = page;
      break;
    }
    case SourceZipResource:
      record->value = value;
      record->page = page;
      break;
    default:
      return false;
  }
  record->subscription = 0;
  record->resizable = true;
  record->layered = false;
  return true;
}
