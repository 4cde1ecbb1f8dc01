// For tests: keeps a copy of every UI text and puts it back when it goes, so that a test may switch the table
// to another language.
#pragma once

#include <string>
#include <vector>

#include "installer/ui_strings.h"

class ScopedUiStrings {
 public:
  ScopedUiStrings() {
    for (std::wstring* text : All()) saved_.push_back(*text);
  }
  ~ScopedUiStrings() {
    std::vector<std::wstring*> texts = All();
    for (size_t i = 0; i < texts.size(); ++i) *texts[i] = saved_[i];
  }
  ScopedUiStrings(const ScopedUiStrings&) = delete;
  ScopedUiStrings& operator=(const ScopedUiStrings&) = delete;

 private:
  static std::vector<std::wstring*> All() {
    using namespace ui_text;
    return {&DlgTitle, &MainTitle, &FAILED_NETWORK, &FAILED_VERINFO,   &FAILED_WINVER, &FAILED_SYSTEM,
            &OfflineUrl, &OK,      &Cancel,         &Retry,            &Exit,          &SelectInstallDir,
            &Warning,  &FolderMissingFormat,        &ViewUserLicense};
  }
  std::vector<std::wstring> saved_;
};
