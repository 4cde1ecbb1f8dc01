// The UI package reader of one view: opens the package (a "ZIP" resource, zip bytes in memory, a zip file
// mapped into memory, a folder, or a file package), loads the view's page into the HTML engine and answers the
// engine's load-data requests from the package. HTML passes through the owner's TranslateHtml first.
#pragma once

#include <windows.h>

#include <string>

#include "htmlview/bundle_owner.h"
#include "platform/kzfilepackage/kzfilepackage.h"
#include "platform/kzui/htmlayout.h"
#include "platform/vuzivez/kzzip.h"

enum BundleMode {
  BundleZipResource = 1,
  BundleZipData = 2,
  BundleFolder = 3,
  BundlePackage = 4,
};

class HtmlBundle {
 public:
  // Mode 1: the "ZIP" resource `resourceId` of `module` (null: the program).
  HtmlBundle(int resourceId, HMODULE module, HWND ownerWindow, HtmlBundleOwner* owner);
  // Mode 2: zip bytes in memory, which stay the caller's and must outlive the bundle.
  HtmlBundle(const unsigned char* bytes, unsigned int size, HWND ownerWindow, HtmlBundleOwner* owner);
  // Mode 3: plain files in `folder` (ending with a backslash).
  HtmlBundle(const wchar_t* folder, HWND ownerWindow, HtmlBundleOwner* owner);
  // isZip: mode 2 from the zip file at `path`, mapped read-only under a name taken from the file name so that
  // every bundle of one package shares one mapping (a path without a backslash maps without a name); otherwise
  // mode 4, a file package.
  HtmlBundle(const wchar_t* path, HWND ownerWindow, HtmlBundleOwner* owner, bool isZip);
  virtual ~HtmlBundle();
  HtmlBundle(const HtmlBundle&) = delete;
  HtmlBundle& operator=(const HtmlBundle&) = delete;

  int mode() const { return mode_; }
  bool hasReader() const { return zipReader_ != nullptr || package_ != nullptr; }

  // Loads the page (an entry path, a folder page name, or a "kzaddon://" URL) into the owner window; false
  // when it cannot be read.
  bool LoadPage(const wchar_t* page);
  // Answers one load-data request of the engine ("zzz://", "kzaddon://", "file://"); false when unanswered.
  bool OnLoadData(const HL_NMHDR_LOAD_DATA& request);
  // One package entry in a new buffer of exactly its size (the caller frees it); false when unavailable.
  bool GetData(const std::wstring& entry, unsigned char** data, unsigned int* size);

  // Joins url with base (InternetCombineUrlW in browser mode); an "http://" URL stays as it is. False, with url
  // unchanged, when the combination fails.
  static bool CombineUrl(const wchar_t* base, std::wstring& url);

 private:
  void LoadZipLibrary();
  void ReleaseZip();
  bool LoadPageFromFolder(const std::wstring& page);
  bool LoadLocalFile(const HL_NMHDR_LOAD_DATA& request);
  // Recognises "kzaddon://<addon>?<path>" and asks the owner; false for any other URL.
  bool GetAddonData(const std::wstring& url, BundleBuffer& data, unsigned int* size);
  std::string Translate(const unsigned char* bytes, unsigned int size);
  // Answers a request with bytes, translated first when the request is for HTML.
  bool Serve(const HL_NMHDR_LOAD_DATA& request, const unsigned char* bytes, unsigned int size);

  HWND ownerWindow_;
  HMODULE zipLibrary_ = nullptr;
  ZipReader* zipReader_ = nullptr;
  std::wstring folder_;
  int mode_;
  HtmlBundleOwner* owner_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  const unsigned char* mappedView_ = nullptr;
  HMODULE packageLibrary_ = nullptr;
  FilePackage* package_ = nullptr;
};

// The bundle of a view T, which supplies the owner operations and its window.
template <class T>
class CHtmlBundle : public HtmlBundle {
 public:
  CHtmlBundle(int resourceId, HMODULE module, T* owner) : HtmlBundle(resourceId, module, owner->m_hWnd, owner) {}
  CHtmlBundle(const unsigned char* bytes, unsigned int size, T* owner)
      : HtmlBundle(bytes, size, owner->m_hWnd, owner) {}
  CHtmlBundle(const wchar_t* folder, T* owner) : HtmlBundle(folder, owner->m_hWnd, owner) {}
  CHtmlBundle(const wchar_t* path, T* owner, bool isZip) : HtmlBundle(path, owner->m_hWnd, owner, isZip) {}
};

// The parts of an add-on URL "kzaddon://<addon>?<path>": the add-on without its trailing slashes and the path
// without leading "./" or ".\" pairs. False when url is not an add-on URL; hasQuery false when it has no "?".
struct AddonUrl {
  bool hasQuery = false;
  std::wstring addon;
  std::wstring path;
};
bool ParseAddonUrl(const std::wstring& url, AddonUrl* parts);

// Whether the command line holds "-DebugUi" in any letter case.
bool CommandLineAsksForUiDebugging(const wchar_t* commandLine);
