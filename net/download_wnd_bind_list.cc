// The request window's reading of the offer list (query kind 1) and of the file it is kept in.
#include "net/download_wnd.h"

#include "foundation/offer_list_decoder.h"
#include "foundation/text_helpers.h"
#include "state/process_state.h"

#include <new>
#include <string>
#include <vector>

namespace {

const wchar_t kBindListFile[] = L"KzSoftBindList.ini";
// The list is a few kilobytes of INI text; a blob that inflates beyond this is no offer list.
constexpr unsigned int kMaxBindListBytes = 16 * 1024 * 1024;
// Section names are built in buffers of 10 characters with the terminator.
constexpr std::size_t kMaxSectionName = 9;

std::wstring BindListPath() { return g_workDir + kBindListFile; }

// A value of the list cut to capacity - 1 characters, as a buffer of that capacity holds it.
std::wstring ReadValue(const std::wstring& section, const wchar_t* key, DWORD capacity, const std::wstring& path) {
  std::vector<wchar_t> buffer(capacity, L'\0');
  DWORD n = GetPrivateProfileStringW(section.c_str(), key, L"", buffer.data(), capacity, path.c_str());
  return std::wstring(buffer.data(), n);
}

// True when the registry key that RegPath names exists: the product of the offer is installed already. Only
// the two prefixes in these exact letters name a key, the one after the first backslash (the whole text when
// there is none).
bool ProductInstalled(const std::wstring& regPath) {
  HKEY root = nullptr;
  if (regPath.compare(0, 17, L"HKEY_CURRENT_USER") == 0) {
    root = HKEY_CURRENT_USER;
  } else if (regPath.compare(0, 18, L"HKEY_LOCAL_MACHINE") == 0) {
    root = HKEY_LOCAL_MACHINE;
  } else {
    return false;
  }
  std::size_t slash = regPath.find(L'\\');
  std::wstring subKey = slash == std::wstring::npos ? regPath : regPath.substr(slash + 1);
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool WriteBindList(const std::wstring& text) {
  HANDLE file = CreateFileW(BindListPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  static const unsigned char kByteOrderMark[2] = {0xFF, 0xFE};
  DWORD written = 0;
  WriteFile(file, kByteOrderMark, sizeof(kByteOrderMark), &written, nullptr);
  if (!text.empty()) {
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  }
  CloseHandle(file);
  return true;
}

}  // namespace

void CDownloadWnd::OnBindListData(int status, AsynClientHandle client) {
  int code = 0;
  int length = 0;
  if (status == ASYN_STATUS_COMPLETED && GetResponseCode(client, &code) && code == 200 &&
      GetDownloadData(client, nullptr, &length) && length > 0) {
    try {
      std::vector<unsigned char> blob(static_cast<std::size_t>(length) + 1, 0);
      unsigned int size = 0;
      if (GetDownloadData(client, blob.data(), &length)) {
        int probe = DecryptAndUncompress(blob.data(), length, nullptr, &size);
        if ((probe == 0 || probe == -5) && size <= kMaxBindListBytes) {
          std::vector<unsigned char> decoded(static_cast<std::size_t>(size) + 1, 0);
          if (DecryptAndUncompress(blob.data(), length, decoded.data(), &size) == 0) {
            const std::string utf8(reinterpret_cast<const char*>(decoded.data()));
            const std::wstring text = IsValidUtf8(utf8) ? Utf8ToWide(utf8) : std::wstring();
            if (WriteBindList(text)) success = 1;
          }
        }
      }
    } catch (const std::bad_alloc&) {
      success = 0;
    }
    if (success == 1) LoadBindList();
  }
  g_offerListReady = 1;
  PostToOwner(WM_Harbex_Message_Process_Finished, 1, success);
}

void CDownloadWnd::LoadBindList() {
  const std::wstring path = BindListPath();
  const int queueCount = static_cast<int>(GetPrivateProfileIntW(L"KzSoftBindList", L"QueueCount", 0, path.c_str()));
  for (int q = 1; q <= queueCount; ++q) {
    const std::wstring queue = L"Queue" + std::to_wstring(q);
    // "Queue<q>_<e>" fits nine characters only while q and e have at most three digits together, so from queue
    // 100 on no entry can be addressed.
    if (queue.size() + 2 > kMaxSectionName) break;
    const int count = static_cast<int>(GetPrivateProfileIntW(queue.c_str(), L"Count", 0, path.c_str()));
    for (int e = 1; e <= count; ++e) {
      const std::wstring section = queue + L"_" + std::to_wstring(e);
      if (section.size() > kMaxSectionName) break;
      if (ProductInstalled(ReadValue(section, L"RegPath", 260, path))) continue;
      BindOffer offer;
      offer.Id = ReadValue(section, L"Id", 260, path);
      offer.Name = ReadValue(section, L"Name", 100, path);
      offer.Description = ReadValue(section, L"Description", 100, path);
      offer.DownloadUrl = ReadValue(section, L"DownloadUrl", 2083, path);
      offer.Agreement = TrimW(ReadValue(section, L"Agreement", 2083, path));
      if (offer.Id.empty() || offer.Name.empty() || offer.DownloadUrl.empty()) continue;
      g_bindOffers.push_back(offer);
      break;
    }
  }
  g_hasBindOffers = g_bindOffers.empty() ? 0 : 1;
}
