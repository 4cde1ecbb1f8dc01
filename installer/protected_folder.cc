#include "installer/protected_folder.h"

#include "foundation/file_helpers.h"
#include "installer/folder_security.h"

namespace {

// What an entry is: a folder, a link (a reparse point, to a folder or to a file), or both bits clear for a file.
constexpr DWORD kKindBits = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
// Opens folders as well as files, and a link itself instead of what it points to.
constexpr DWORD kNoFollow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
// Without delete sharing, an open entry can be neither renamed nor deleted by anyone else.
constexpr DWORD kNoDeleteSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The held folder's access. A handle shares (or refuses to share) only when it has data access: listing the
// folder is what makes its missing delete sharing count.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
// Room for the listing of a folder, in LONGLONGs so that its records are aligned.
constexpr size_t kListingUnits = 8192;

// One entry of a folder listing, with its attributes as the folder lists them: a link's own, never those of what
// it points to.
struct Entry {
  std::wstring name;
  DWORD attributes;
};

// True for a process whose token is elevated. A system without elevation answers false: there every process of
// the user has the same rights, and no folder of the user's is safer than another.
bool IsProcessElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  ScopedFile tokenOwner(token);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
         elevation.TokenIsElevated != 0;
}

HANDLE OpenEntry(const std::wstring& path, DWORD access, DWORD sharing) {
  const HANDLE entry = CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, kNoFollow, nullptr);
  return entry == INVALID_HANDLE_VALUE ? nullptr : entry;
}

// The attributes of what the handle names; INVALID_FILE_ATTRIBUTES when they cannot be read.
DWORD HandleAttributes(HANDLE handle) {
  FILE_BASIC_INFO basic = {};
  return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)) ? basic.FileAttributes
                                                                                     : INVALID_FILE_ATTRIBUTES;
}

// Where the platform cannot open a link itself (Wine opens what a Unix symbolic link points to), the handle
// names another entry than the listing: acting through it would touch what the link points to.
bool SameKind(DWORD held, DWORD listed) {
  return held != INVALID_FILE_ATTRIBUTES && listed != INVALID_FILE_ATTRIBUTES &&
         (held & kKindBits) == (listed & kKindBits);
}

// The entries of the folder that the handle (with list access) names, "." and ".." left out, into *entries. All
// are read before any is removed, so that removals do not disturb the listing. False when it cannot be read.
bool ListEntries(HANDLE folder, std::vector<Entry>* entries) {
  std::vector<LONGLONG> listing(kListingUnits);
  const DWORD bytes = static_cast<DWORD>(listing.size() * sizeof(LONGLONG));
  while (GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, listing.data(), bytes)) {
    const BYTE* at = reinterpret_cast<const BYTE*>(listing.data());
    for (;;) {
      const FILE_ID_BOTH_DIR_INFO* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") entries->push_back({name, record->FileAttributes});
      if (record->NextEntryOffset == 0) break;
      at += record->NextEntryOffset;
    }
  }
  // A folder without even "." and ".." (some file systems list none) ends at once with "not found".
  return GetLastError() == ERROR_NO_MORE_FILES || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Removes the entry at path that its folder lists with the attributes listed: a folder with everything below it,
// a link without what it points to. False when it is still there afterwards: another process holds it (or
// something below it) open, it is not what the listing says, or its deletion waits for another opener.
bool RemoveEntry(const std::wstring& path, DWORD listed) {
  {
    ScopedFile entry(OpenEntry(path, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               kNoDeleteSharing));
    if (!entry.valid()) return false;
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof(basic)) ||
        !SameKind(basic.FileAttributes, listed)) {
      return false;
    }
    if ((basic.FileAttributes & kKindBits) == FILE_ATTRIBUTE_DIRECTORY) {
      std::vector<Entry> children;
      if (!ListEntries(entry.get(), &children)) return false;
      for (const Entry& child : children) {
        if (!RemoveEntry(path + L"\\" + child.name, child.attributes)) return false;
      }
    }
    if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
      // A read-only file cannot be deleted; 0 would mean "unchanged".
      basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
      return false;
    }
  }
  // The name goes when the last handle closes: one that another process holds open keeps it there.
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Keeps the file at path, which its folder lists as a plain file: true when it is one (no link, a single name)
// and no other opener may write it; then, with security (elevated), it gets the list of a file inside.
bool KeepFile(const std::wstring& path, CFolderSecurity* security) {
  const DWORD securityAccess = security != nullptr ? WRITE_DAC | WRITE_OWNER : 0;
  // Shared for reading only: an opener that may write it makes this open fail.
  ScopedFile file(OpenEntry(path, FILE_READ_DATA | FILE_READ_ATTRIBUTES | securityAccess, FILE_SHARE_READ));
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & kKindBits) != 0 || information.nNumberOfLinks != 1) {
    return false;
  }
  return security == nullptr ||
         SetKernelObjectSecurity(file.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 security->file()) != FALSE;
}

bool IsKept(const std::wstring& name, const std::vector<std::wstring>& kept) {
  for (const std::wstring& keptName : kept) {
    if (CompareStringOrdinal(name.c_str(), -1, keptName.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
  }
  return false;
}

// The real folder at path, open with the access given and without delete sharing: made when missing (with its
// parents, and with attributes' descriptor), and made in place of a link found there. Null when there is none to
// be had: something else stands at that name, or a link there cannot be removed.
std::unique_ptr<ScopedFile> OpenRealFolder(const std::wstring& path, DWORD access, SECURITY_ATTRIBUTES* attributes) {
  const size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos || !CreateDirectoryPath(path.substr(0, slash))) return nullptr;
  // A link found on the first pass is removed; one there again on the second (put back meanwhile) is given up.
  for (int pass = 0; pass < 2; ++pass) {
    if (!CreateDirectoryW(path.c_str(), attributes) && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    std::unique_ptr<ScopedFile> folder(new ScopedFile(OpenEntry(path, access, kNoDeleteSharing)));
    if (!folder->valid()) return nullptr;
    const DWORD listed = GetFileAttributesW(path.c_str());
    if (SameKind(HandleAttributes(folder->get()), listed) && (listed & kKindBits) == FILE_ATTRIBUTE_DIRECTORY) {
      return folder;
    }
    folder.reset();
    if (listed == INVALID_FILE_ATTRIBUTES || (listed & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        !RemoveEntry(path, listed)) {
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace

bool CProtectedFolder::Claim(const std::wstring& path, const std::vector<std::wstring>& kept) {
  Release();
  const bool elevated = IsProcessElevated();
  CFolderSecurity security;
  if (elevated && !security.valid()) return false;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security.folder(), FALSE};
  std::unique_ptr<ScopedFile> folder = OpenRealFolder(
      path, elevated ? kHoldAccess | WRITE_DAC | WRITE_OWNER : kHoldAccess, elevated ? &attributes : nullptr);
  if (!folder) return false;
  // On the folder itself, before anything in it is touched, and without the walk over what lies below that
  // SetSecurityInfo makes: that walk would reach through links not yet removed.
  if (elevated && !SetKernelObjectSecurity(folder->get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           security.folder())) {
    return false;
  }
  std::vector<Entry> entries;
  if (!ListEntries(folder->get(), &entries)) return false;
  for (const Entry& entry : entries) {
    const std::wstring entryPath = path + L"\\" + entry.name;
    const bool keep = (entry.attributes & kKindBits) == 0 && IsKept(entry.name, kept) &&
                      KeepFile(entryPath, elevated ? &security : nullptr);
    if (!keep && !RemoveEntry(entryPath, entry.attributes)) return false;
  }
  m_folder = std::move(folder);
  return true;
}
