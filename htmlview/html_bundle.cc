/*
 * Supplies an HTMLayout view with its pages and resources from a zip archive, a file package or a
 * folder, the source being fixed by the constructor. LoadPage pushes a page into the engine with a
 * base URL; the engine's later requests for relative resources build on that base and come in
 * through OnLoadData, which goes by the scheme and the mode to choose the source. HTML passes
 * through the owner's translation on the way, other data goes unchanged. The destructor drops the
 * zip reader before it unmaps the bytes that the reader was opened on.
 */
#include "htmlview/html_bundle.h"

#include <shlwapi.h>
#include <wininet.h>

#include <cstring>
#include <vector>

#include "foundation/text_helpers.h"

namespace {

const wchar_t kZipLibrary[] = L"Vuzivez.dll";
const wchar_t kPackageLibrary[] = L"KzFilePackage.dll";

// Copies bytes into a new malloc buffer; null for a failed allocation.
unsigned char* CopyBytes(const void* bytes, size_t size) {
  // At least one byte is asked for, as malloc(0) may return null, which callers would take for a
  // failed allocation.
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
  if (copy != nullptr && size != 0) std::memcpy(copy, bytes, size);
  return copy;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  const size_t n = wcslen(prefix);
  return text.size() >= n && text.compare(0, n, prefix) == 0;
}

// Owns a file handle opened for reading with full sharing.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const wchar_t* path)
      : handle_(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~ReadOnlyFile() {
    if (valid()) CloseHandle(handle_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Hands the handle over: the destructor then finds an invalid handle and closes nothing.
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE handle_;
};

// The number of bytes readable from the start of a mapped view: a mapping that another process made may be
// smaller than the file it is named after.
size_t MappedBytes(const void* view) {
  size_t total = 0;
  const unsigned char* at = static_cast<const unsigned char*>(view);
  MEMORY_BASIC_INFORMATION info;
  // Stops at the first region that belongs to another allocation or is not committed, so the count
  // does not run beyond the view.
  while (VirtualQuery(at + total, &info, sizeof(info)) == sizeof(info) && info.AllocationBase == view &&
         info.State == MEM_COMMIT) {
    // RegionSize is counted from BaseAddress, so the part before the current position is taken
    // off. The sum comes in whole pages: with 4096-byte pages a 5000-byte file yields 8192, so the
    // constructor still needs the file size as a second bound.
    total += info.RegionSize - (at + total - static_cast<const unsigned char*>(info.BaseAddress));
  }
  return total;
}

}  // namespace

HtmlBundle::HtmlBundle(int resourceId, HMODULE module, HWND ownerWindow, HtmlBundleOwner* owner)
    : ownerWindow_(ownerWindow), mode_(BundleZipResource), owner_(owner) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"ZIP");
  HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
  const DWORD size = resource != nullptr ? SizeofResource(module, resource) : 0;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return;
  LoadZipLibrary();
  if (zipReader_ != nullptr) zipReader_->Open(bytes, size);
}

// The bytes are not copied here, and the destructor does not free them: they stay the caller's.
HtmlBundle::HtmlBundle(const unsigned char* bytes, unsigned int size, HWND ownerWindow, HtmlBundleOwner* owner)
    : ownerWindow_(ownerWindow), mode_(BundleZipData), owner_(owner) {
  LoadZipLibrary();
  if (zipReader_ != nullptr) zipReader_->Open(bytes, size);
}

HtmlBundle::HtmlBundle(const wchar_t* folder, HWND ownerWindow, HtmlBundleOwner* owner)
    : ownerWindow_(ownerWindow), mode_(BundleFolder), owner_(owner) {
  if (folder != nullptr && wcslen(folder) < MAX_PATH) folder_ = folder;
}

HtmlBundle::HtmlBundle(const wchar_t* path, HWND ownerWindow, HtmlBundleOwner* owner, bool isZip)
    : ownerWindow_(ownerWindow), mode_(isZip ? BundleZipData : BundlePackage), owner_(owner) {
  if (path == nullptr) return;
  if (!isZip) {
    packageLibrary_ = LoadLibraryW(kPackageLibrary);
    auto create = packageLibrary_ != nullptr ? reinterpret_cast<CreateKzFilePackageFunction>(
                                                   GetProcAddress(packageLibrary_, "CreateKzFilePackage"))
                                             : nullptr;
    if (create != nullptr) package_ = create(path);
    return;
  }
  ReadOnlyFile file(path);
  if (!file.valid()) return;  // open zip file failed.
  const DWORD size = GetFileSize(file.get(), nullptr);
  if (size == 0 || size == INVALID_FILE_SIZE) return;  // zip file size is 0.
  // A path without a backslash gives the mapping no name: one name for all such paths would hand every later
  // package the bytes of whichever was mapped first.
  const wchar_t* name = wcsrchr(path, L'\\');
  const std::wstring mappingName = name != nullptr ? std::wstring(L"Kz_Zip_Bundle_") + (name + 1) : std::wstring();
  const wchar_t* mappingNameOrNull = mappingName.empty() ? nullptr : mappingName.c_str();
  // A mapping of this name that already exists is reused; only when none can be opened is one made
  // from the file.
  HANDLE mapping =
      mappingNameOrNull != nullptr ? OpenFileMappingW(FILE_MAP_READ, FALSE, mappingNameOrNull) : nullptr;
  if (mapping == nullptr) {
    mapping = CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, mappingNameOrNull);
  }
  if (mapping == nullptr) return;  // CreateFileMapping failed.
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) {  // MapViewOfFile failed.
    CloseHandle(mapping);
    return;
  }
  // Ownership moves to the members only now: on the returns above, file closes its own handle.
  file_ = file.release();
  mapping_ = mapping;
  mappedView_ = static_cast<const unsigned char*>(view);
  const size_t readable = MappedBytes(view);
  LoadZipLibrary();
  // Reading past the mapped pages would fault, so the smaller of the two sizes bounds the reader.
  if (zipReader_ != nullptr) zipReader_->Open(mappedView_, readable < size ? static_cast<unsigned>(readable) : size);
}

HtmlBundle::~HtmlBundle() {
  try {
    if (package_ != nullptr && packageLibrary_ != nullptr) {
      // The package is destroyed before FreeLibrary, since the delete function lives in that
      // library.
      auto destroy =
          reinterpret_cast<DeleteKzFilePackageFunction>(GetProcAddress(packageLibrary_, "DeleteKzFilePackage"));
      if (destroy != nullptr) destroy(package_);
    }
  } catch (...) {
  }
  package_ = nullptr;
  if (packageLibrary_ != nullptr) FreeLibrary(packageLibrary_);
  packageLibrary_ = nullptr;
  ReleaseZip();
  if (mappedView_ != nullptr) UnmapViewOfFile(mappedView_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
  if (file_ != nullptr && file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void HtmlBundle::LoadZipLibrary() {
  zipLibrary_ = LoadLibraryW(kZipLibrary);
  if (zipLibrary_ == nullptr) return;
  auto create = reinterpret_cast<CreateKzZipFunction>(GetProcAddress(zipLibrary_, "CreateKzZip"));
  if (create != nullptr) create(&zipReader_);
}

void HtmlBundle::ReleaseZip() {
  try {
    if (zipReader_ != nullptr && zipLibrary_ != nullptr) {
      auto destroy = reinterpret_cast<DeleteKzZipFunction>(GetProcAddress(zipLibrary_, "DeleteKzZip"));
      if (destroy != nullptr) destroy(&zipReader_);
    }
  } catch (...) {
  }
  // The program links Vuzivez.dll at load time as well, so the library stays loaded.
  zipReader_ = nullptr;
  zipLibrary_ = nullptr;
}

// Replaces url by its combination with base and leaves it untouched on failure, so a caller may go
// on with the old text.
bool HtmlBundle::CombineUrl(const wchar_t* base, std::wstring& url) {
  if (StartsWith(url, L"http://")) return true;
  DWORD length = 0;
  // Asked without a buffer the call fails and reports the length it needs. Wine reports the length but not
  // ERROR_INSUFFICIENT_BUFFER, so the length is what tells a size answer from a failure.
  if (InternetCombineUrlW(base, url.c_str(), nullptr, &length, ICU_BROWSER_MODE) || length == 0) return false;
  // Room for a terminator whether or not the reported length counts it.
  std::vector<wchar_t> combined(length + 1, L'\0');
  DWORD capacity = length + 1;
  if (!InternetCombineUrlW(base, url.c_str(), combined.data(), &capacity, ICU_BROWSER_MODE)) return false;
  url.assign(combined.data());
  return true;
}

// Looks an entry up in the package or the zip. On success the caller owns *data, a malloc buffer,
// and frees it through BundleBuffer.
bool HtmlBundle::GetData(const std::wstring& entry, unsigned char** data, unsigned int* size) {
  if (mode_ == BundlePackage) {
    std::vector<unsigned char> bytes;
    ult::variable_length_array_dst sink(bytes);
    // An entry that is missing, unreadable or empty goes to the owner's fallback.
    if (package_ != nullptr && package_->Read(entry.c_str(), sink) && !bytes.empty()) {
      unsigned char* copy = CopyBytes(bytes.data(), bytes.size());
      if (copy != nullptr) {
        *data = copy;
        *size = static_cast<unsigned int>(bytes.size());
        return true;
      }
    }
    return owner_ != nullptr && owner_->LoadPackageFallback(entry.c_str(), data, size);
  }
  if (zipReader_ == nullptr || data == nullptr || size == nullptr) return false;
  *data = nullptr;
  *size = 0;
  try {
    int index = -1;
    if (zipReader_->Find(entry.c_str(), &index) == -1 || index == -1) return false;
    // Without a buffer Extract is asked for the size alone, which sizes the allocation for the
    // second call. Empty entries count as missing.
    if (zipReader_->Extract(index, nullptr, size, 0) != 0 || *size == 0) return false;
    *data = static_cast<unsigned char*>(std::malloc(*size));
    if (*data == nullptr) return false;
    // Damage that only inflating reveals (a broken stream, a wrong CRC) shows here: serve nothing rather
    // than a half-written buffer.
    if (zipReader_->Extract(index, *data, size, 0) != 0) {
      // Callers drop out on false without freeing, so the buffer has to go here.
      std::free(*data);
      *data = nullptr;
      *size = 0;
      return false;
    }
    return true;
  } catch (...) {
    std::free(*data);
    *data = nullptr;
    return false;
  }
}

// Without an owner, or when it declines, the result is a plain copy of the input; output is
// overwritten then, whatever the owner left in it.
std::string HtmlBundle::Translate(const unsigned char* bytes, unsigned int size) {
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  std::string output;
  if (owner_ == nullptr || !owner_->TranslateHtml(input, output)) output = input;
  return output;
}

bool HtmlBundle::LoadPage(const wchar_t* page) {
  if (page == nullptr || *page == L'\0') return false;
  std::wstring name = page;
  BundleBuffer data;
  unsigned int size = 0;
  // True for an add-on URL even if it brought no data; the page is then loaded from whatever
  // Translate makes of an empty text.
  const bool addon = GetAddonData(name, data, &size);
  if (!addon) {
    if (mode_ == BundleFolder) return LoadPageFromFolder(name);
    ReplaceAll(name, L"\\", L"/");
    CombineUrl(L"", name);
    unsigned char* bytes = nullptr;
    if (!GetData(name, &bytes, &size)) return false;
    data.reset(bytes);
  }
  const std::string html = Translate(data.get(), data ? size : 0);
  const size_t slash = name.rfind(L'/');
  std::wstring base = slash == std::wstring::npos ? std::wstring() : name.substr(0, slash + 1);
  CombineUrl(addon ? L"kzaddon://" : L"zzz://", base);
  HTMLayoutLoadHtmlEx(ownerWindow_, reinterpret_cast<LPCBYTE>(html.data()), static_cast<UINT>(html.size()),
                      base.c_str());
  return true;
}

bool HtmlBundle::LoadPageFromFolder(const std::wstring& page) {
  // No separator is put between the two, so folder_ must end with one or page start with one.
  const std::wstring path = folder_ + page;
  if (path.size() >= MAX_PATH) return false;
  if (!PathFileExistsW(path.c_str())) {
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    const bool given = owner_ != nullptr && owner_->LoadLocalFallback(path.c_str(), &bytes, &size);
    // Takes the buffer before the checks, so that it is freed on both returns.
    BundleBuffer data(bytes);
    if (!given || data == nullptr || size == 0) return false;
    const std::string html = Translate(data.get(), size);
    return HTMLayoutLoadHtmlEx(ownerWindow_, reinterpret_cast<LPCBYTE>(html.data()),
                               static_cast<UINT>(html.size()), folder_.c_str()) != FALSE;
  }
  ReadOnlyFile file(path.c_str());
  if (!file.valid()) return false;
  const DWORD size = GetFileSize(file.get(), nullptr);
  if (size == 0 || size == INVALID_FILE_SIZE) return false;
  HANDLE mapping = CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, size, nullptr);
  if (mapping == nullptr) return false;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  bool loaded = false;
  if (view != nullptr) {
    // Translate returns a string of its own, so the engine is not given a pointer into the view
    // that is unmapped below.
    const std::string html = Translate(static_cast<const unsigned char*>(view), size);
    loaded = HTMLayoutLoadHtmlEx(ownerWindow_, reinterpret_cast<LPCBYTE>(html.data()),
                                 static_cast<UINT>(html.size()), folder_.c_str()) != FALSE;
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return loaded;
}

bool HtmlBundle::Serve(const HL_NMHDR_LOAD_DATA& request, const unsigned char* bytes, unsigned int size) {
  // Only HTML is translated; images and other binary data must reach the engine byte for byte.
  if (request.dataType != HLRT_DATA_HTML) {
    return HTMLayoutDataReady(ownerWindow_, request.uri, const_cast<LPBYTE>(bytes), size) != FALSE;
  }
  std::string html = Translate(bytes, bytes != nullptr ? size : 0);
  return HTMLayoutDataReady(ownerWindow_, request.uri, reinterpret_cast<LPBYTE>(html.empty() ? nullptr : &html[0]),
                            static_cast<DWORD>(html.size())) != FALSE;
}

bool HtmlBundle::OnLoadData(const HL_NMHDR_LOAD_DATA& request) {
  if (request.uri == nullptr) return false;
  const std::wstring uri = request.uri;
  if (StartsWith(uri, L"file://")) return LoadLocalFile(request);
  BundleBuffer data;
  unsigned int size = 0;
  if (!GetAddonData(uri, data, &size)) {
    if (mode_ == BundleFolder) return LoadLocalFile(request);
    if (uri.size() < 7 || !StartsWith(uri, L"zzz://")) return false;
    // Windows combines "zzz://" and "insui/" into "zzz:///insui/", Wine into "zzz://insui/": the entry path
    // follows the scheme and at most one slash.
    const size_t entry = uri.size() > 6 && uri[6] == L'/' ? 7 : 6;
    unsigned char* bytes = nullptr;
    if (!GetData(uri.substr(entry), &bytes, &size)) return false;
    data.reset(bytes);
  }
  // The result is not passed on: once a source was found the request counts as answered, even for
  // an add-on that gave no data.
  Serve(request, data.get(), data ? size : 0);
  return true;
}

bool HtmlBundle::LoadLocalFile(const HL_NMHDR_LOAD_DATA& request) {
  const std::wstring uri = request.uri;
  std::vector<wchar_t> canonical(uri.size() * 2 + 1, L'\0');
  DWORD length = static_cast<DWORD>(canonical.size());
  if (!InternetCanonicalizeUrlW(uri.c_str(), canonical.data(), &length, ICU_DECODE | ICU_NO_ENCODE)) {
    canonical[0] = L'\0';
  }
  wchar_t path[MAX_PATH] = {};
  DWORD pathLength = MAX_PATH;
  if (canonical[0] == L'\0' || FAILED(PathCreateFromUrlW(canonical.data(), path, &pathLength, 0))) path[0] = L'\0';
  // Only files of this machine: a URL naming another host would make the view read from the network.
  if (path[0] == L'\0' || PathIsUNCW(path)) return false;

  if (PathFileExistsW(path)) {
    ReadOnlyFile file(path);
    if (!file.valid()) return false;
    const DWORD size = GetFileSize(file.get(), nullptr);
    if (size == 0 || size == INVALID_FILE_SIZE) return false;
    BundleBuffer data(static_cast<unsigned char*>(std::malloc(size)));
    DWORD read = 0;
    // A short read is a failure, so a file cut down after GetFileSize is not served with a tail of
    // unset bytes.
    if (data == nullptr || !ReadFile(file.get(), data.get(), size, &read, nullptr) || read != size) return false;
    return Serve(request, data.get(), size);
  }
  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  if (owner_ != nullptr && owner_->LoadLocalFallback(path, &bytes, &size)) {
    BundleBuffer data(bytes);
    // The owner took the request but has nothing to show: true ends it without the message box and
    // without data for the engine.
    if (data == nullptr || size == 0) return true;
    return Serve(request, data.get(), size);
  }
  // Reached only when neither the disk nor the owner has the file; the box blocks until it is
  // closed.
  if (CommandLineAsksForUiDebugging(GetCommandLineW())) {
    MessageBoxW(nullptr, path, L"File not found", MB_TOPMOST);
  }
  return false;
}

// The result tells whether url is an add-on URL, not whether data came: callers must look at data,
// which is null when the owner gave nothing.
bool HtmlBundle::GetAddonData(const std::wstring& url, BundleBuffer& data, unsigned int* size) {
  AddonUrl parts;
  if (!ParseAddonUrl(url, &parts)) return false;
  if (parts.hasQuery && owner_ != nullptr) {
    unsigned char* bytes = nullptr;
    owner_->LoadAddonData(parts.addon.c_str(), parts.path.c_str(), &bytes, size);
    data.reset(bytes);
  }
  return true;
}

bool ParseAddonUrl(const std::wstring& url, AddonUrl* parts) {
  static const wchar_t kScheme[] = L"kzaddon://";
  const size_t schemeLength = ARRAYSIZE(kScheme) - 1;
  if (url.size() <= schemeLength || url.compare(0, schemeLength, kScheme) != 0) return false;
  const size_t query = url.find(L'?', schemeLength);
  parts->hasQuery = query != std::wstring::npos;
  // Without a query addon and path keep their former values, so hasQuery has to be read first.
  if (!parts->hasQuery) return true;
  parts->addon = url.substr(schemeLength, query - schemeLength);
  while (!parts->addon.empty() && parts->addon.back() == L'/') parts->addon.pop_back();
  parts->path = url.substr(query + 1);
  while (parts->path.size() >= 2 && parts->path[0] == L'.' && (parts->path[1] == L'/' || parts->path[1] == L'\\')) {
    parts->path.erase(0, 2);
  }
  return true;
}

bool CommandLineAsksForUiDebugging(const wchar_t* commandLine) {
  if (commandLine == nullptr) return false;
  // A substring search without regard to case, so "-debugui" counts, and so does the text inside a
  // longer argument.
  return StrStrIW(commandLine, L"-DebugUi") != nullptr;
}
