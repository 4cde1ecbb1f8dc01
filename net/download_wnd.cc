#include "net/download_wnd.h"

#include "build_settings.h"
#include "foundation/scoped_file.h"
#include "foundation/text_helpers.h"
#include "state/process_state.h"
#include "net/package_verification.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// The URL buffer of a query holds 2084 bytes with its terminator.
constexpr std::size_t kMaxUrlLength = 2083;
constexpr int kLibraryThreads = 50;
// The smallest body that can be a setup package.
constexpr int kMinPackageBytes = 67;
// The part of a package's body that is copied out of the library and written at a time.
constexpr int kSavePieceBytes = 256 * 1024;

std::string QueryUrl(int queryKind) {
  const std::string partner = WideToUtf8(g_partnerName);
  const std::string language = WideToUtf8(g_languageCode);
  const std::string edition = g_chineseEdition ? "cn" : "en";
  switch (queryKind) {
    case 1:
      return std::string("http://") + (g_chineseEdition ? HARBEX_OFFER_HOST_CN : HARBEX_OFFER_HOST) + "/gl?l=" +
             edition + "&p=" + partner + "&c=" + language;
    case 2:
      return std::string("http://") + HARBEX_VERSION_HOST + "/online_install/?l=" + edition + "&pn=" + partner +
             "&c=" + language + "&pd=kz4-pc";
    default:
      return g_packageUrl;
  }
}

// Writes the client's body, whose length is given, as a new file at path a piece at a time, so that no second copy
// of a large package is made; true when every byte was written.
bool SaveBody(const std::wstring& path, AsynClientHandle client, int length) {
  std::vector<unsigned char> piece(static_cast<std::size_t>(std::min(length, kSavePieceBytes)));
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  for (int offset = 0; offset < length;) {
    int count = std::min(length - offset, kSavePieceBytes);
    DWORD written = 0;
    if (!GetDownloadDataAt(client, offset, piece.data(), &count) || count <= 0 ||
        !WriteFile(file.get(), piece.data(), static_cast<DWORD>(count), &written, nullptr) ||
        written != static_cast<DWORD>(count)) {
      return false;
    }
    offset += count;
  }
  return true;
}

}  // namespace

HeldPackage g_heldPackage;

CDownloadWnd::CDownloadWnd(HWND ownerWindow) : owner(ownerWindow) {}

LRESULT CDownloadWnd::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  initOk = Init();
  SetTotalThreadCount(kLibraryThreads);
  bHandled = FALSE;
  return 0;
}

LRESULT CDownloadWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  g_downloadWnd = nullptr;
  if (initOk != 0) Finalize();
  initOk = 0;
  bHandled = FALSE;
  return 0;
}

LRESULT CDownloadWnd::OnNotifyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  OnDataNotify(static_cast<int>(wParam), reinterpret_cast<AsynClientHandle>(lParam));
  return 0;
}

LRESULT CDownloadWnd::OnProgressMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  auto client = reinterpret_cast<AsynClientHandle>(lParam);
  if (kind == 3 && ::IsWindow(owner)) ::SendMessageW(owner, CAsynDataDown_Progress, wParam, lParam);
  if (kind == 4 && client != nullptr && client == probeClient_) {
    // The status and the announced length are all the probe asks for, and the library holds both once the
    // body has begun. Its body is the whole package (the range starts at byte 0): closing the client now
    // spares fetching it and holding it in memory only to throw it away.
    OnFileSizeData(0, client);  // the answer does not read the status, and there is none before the end
    CloseAsynClientHandle(client);
  }
  return 0;
}

LRESULT CDownloadWnd::OnSendQueryMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  OnSendQuery(static_cast<int>(wParam));
  return 0;
}

LRESULT CDownloadWnd::OnKillRequest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  auto client = reinterpret_cast<AsynClientHandle>(lParam);
  if (client != nullptr) CloseAsynClientHandle(client);
  return 0;
}

void CDownloadWnd::OnSendQuery(int queryKind) {
  if (queryKind < 1 || queryKind > 4) return;
  kind = queryKind;
  success = 0;
  AsynClientHandle client = CreateAsynHttpClient(0);
  const std::string url = QueryUrl(queryKind);
  bool started = false;
  if (client != nullptr && !url.empty() && url.size() <= kMaxUrlLength) {
    if (queryKind == 3) AddHeader(client, "Accept-Encoding", "gzip, deflate");
    if (queryKind == 4) AddHeader(client, "Range", "bytes=0-");
    started = KzHttpRequest(client, url.c_str(), m_hWnd, 0, 0, 0, 0, 0, ASYN_REQUEST_PROGRESS) != 0;
  }
  if (started) {
    if (queryKind == 4) probeClient_ = client;
    return;
  }
  // No Notify will come for this query.
  if (client != nullptr) CloseAsynClientHandle(client);
  AnswerFailure();
}

void CDownloadWnd::OnDataNotify(int status, AsynClientHandle client) {
  switch (kind) {
    case 1:
      OnBindListData(status, client);
      break;
    case 2:
      OnVersionInfoData(status, client);
      break;
    case 3:
      OnPackageData(status, client);
      break;
    case 4:
      OnFileSizeData(status, client);
      break;
    default:
      break;
  }
  if (::IsWindow(m_hWnd)) ::PostMessageW(m_hWnd, WM_HARBEX_MESSAGE_KILL_REQUEST, 0, reinterpret_cast<LPARAM>(client));
}

void CDownloadWnd::OnPackageData(int status, AsynClientHandle client) {
  int code = 0;
  int length = 0;
  if (status == ASYN_STATUS_COMPLETED && GetResponseCode(client, &code) && code == 200 &&
      GetDownloadData(client, nullptr, &length) && length >= kMinPackageBytes) {
    try {
      // A package held from an earlier answer would keep this one from being written.
      g_heldPackage.Release();
      if (SaveBody(g_packagePath, client, length)) {
        // The MD5 that the version answer announced travels unauthenticated, so it cannot vouch for a program
        // that is about to run elevated: only the maker's verified signature accepts the package. It is judged
        // through a hold that lasts until the setup has started, so that no other file can take its place.
        HeldPackage package(g_packagePath);
        if (IsFileSignedByMaker(package.handle(), package.path().c_str())) {
          g_heldPackage = std::move(package);
          success = 1;
        }
      }
    } catch (const std::bad_alloc&) {
      success = 0;
    }
  }
  PostToOwner(WM_Harbex_Message_Process_Finished, 3, success);
}

void CDownloadWnd::OnFileSizeData(int status, AsynClientHandle client) {
  if (client == nullptr || client != probeClient_) return;
  probeClient_ = nullptr;
  int code = 0;
  int length = 0;
  if (GetResponseCode(client, &code) && code == 206) GetNamedDataLength(client, &length);
  PostToOwner(WM_Harbex_Message_FileSize_Done, static_cast<WPARAM>(length), length > 0 ? 1 : 0);
}

void CDownloadWnd::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  if (::IsWindow(owner)) ::PostMessageW(owner, message, wParam, lParam);
}

void CDownloadWnd::AnswerFailure() {
  success = 0;
  if (kind == 4) {
    PostToOwner(WM_Harbex_Message_FileSize_Done, 0, 0);
    return;
  }
  if (kind == 1) g_offerListReady = 1;
  PostToOwner(WM_Harbex_Message_Process_Finished, kind, 0);
}
