// The request window with the real HTTP client library, against the local services: each query kind with good
// and bad answers, the progress relay, the closing of every client handle, and queries that cannot start.
#include "net/download_wnd.h"

#include "build_settings.h"
#include "foundation/text_helpers.h"
#include "foundation/url_helpers.h"
#include "net/package_verification.h"
#include "net/report_test_support.h"
#include "state/process_state.h"
#include "tests/file_probe_client.h"
#include "tests/services_client.h"
#include "tests/test_support.h"

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using harbex_test::ControlService;
using harbex_test::JsonString;
using harbex_test::PutServiceFile;
using harbex_test::ReadFileBytes;

const char kVersionHost[] = HARBEX_VERSION_HOST;
const char kOfferHost[] = HARBEX_OFFER_HOST;
const char kOfferHostCn[] = HARBEX_OFFER_HOST_CN;
const char kDownloadHost[] = HARBEX_DOWNLOAD_HOST;

std::string DownloadUrl(const std::string& path) { return std::string("http://") + kDownloadHost + path; }

// Puts bytes in place on the download server; returns their MD5 as the server computed it.
std::string PutFile(const std::string& path, const std::string& bytes) {
  std::string answer;
  EXPECT_TRUE(PutServiceFile(kDownloadHost, path, bytes, std::string(), &answer));
  std::size_t at = answer.find("\"md5\"");
  std::size_t open = answer.find('"', answer.find(':', at) + 1);
  return answer.substr(open + 1, 32);
}

void AddRule(const std::string& host, const std::string& rule) {
  ASSERT_TRUE(ControlService(host, "/_control", rule)) << rule;
}

// A signed copy of the test program (kind: unsigned, maker, other, ...).
std::string SignedProgram(const std::wstring& kind) {
  std::string bytes = ReadFileBytes(harbex_test::SignedProgramPath(kind));
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// The owner: a window that records every message it is sent or posted.
struct Recorded {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Recorded> g_ownerMessages;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) {
    g_ownerMessages.push_back({message, wParam, lParam});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeOwner() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"DownloadWndTestOwner";
  RegisterClassW(&wc);
  return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// What one query brought.
struct Answer {
  bool came = false;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  AsynClientHandle client = nullptr;  // the handle of the library's messages, null when none came
  bool notified = false;              // the library's Notify came (the request ran to its end)
  int libraryProgress = 0;            // progress messages the library sent to the request window
  std::vector<Recorded> progress;     // progress messages relayed to the owner
};

class DownloadWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ControlService(kDownloadHost, "/_control/reset", "{}"));
    g_workDir = work_.path();
    g_packagePath = work_.path() + L"kz_setup.exe";
    g_languageCode = L"en";
    g_partnerName = L"testpn";
    g_chineseEdition = 0;
    g_packageUrl = "preset url";
    g_packageMd5 = "preset md5";
    g_packageSize = 777;
    g_minWindowsVersion = L"9.9";
    g_bindOffers.clear();
    g_hasBindOffers = 1;
    g_offerListReady = 0;
    g_ownerMessages.clear();
    owner_ = MakeOwner();
    ASSERT_NE(nullptr, owner_);
    window_ = new CDownloadWnd(owner_);
    RECT rect = {0, 0, 400, 400};
    g_downloadWnd = window_->Create(HWND_MESSAGE, rect, L"kaz_dartwing", WS_POPUP);
    ASSERT_NE(nullptr, g_downloadWnd);
    ASSERT_NE(0, window_->initOk);
  }

  void TearDown() override {
    g_heldPackage.Release();
    if (::IsWindow(g_downloadWnd)) ::DestroyWindow(g_downloadWnd);
    EXPECT_EQ(nullptr, g_downloadWnd) << "the window clears g_downloadWnd when destroyed";
    if (::IsWindow(owner_)) ::DestroyWindow(owner_);
    // The object outlives its window by design; the test owns it.
    delete window_;
  }

  // Posts the query and pumps until its answer reached the owner and the library no longer knows the query's
  // client. False when that did not happen in time.
  bool Query(int kind, Answer* answer, DWORD timeout_ms = 30000) {
    const UINT answer_message = kind == 4 ? WM_Harbex_Message_FileSize_Done : WM_Harbex_Message_Process_Finished;
    // What an earlier query left queued (the messages of a probe answered before its end) goes first.
    PumpFor(0);
    const std::size_t first = g_ownerMessages.size();
    PostMessageW(g_downloadWnd, WM_Harbex_Message_SendQuery, kind, 0);
    const DWORD start = GetTickCount();
    for (;;) {
      for (std::size_t i = first; i < g_ownerMessages.size() && !answer->came; ++i) {
        if (g_ownerMessages[i].message == answer_message) {
          answer->came = true;
          answer->wParam = g_ownerMessages[i].wParam;
          answer->lParam = g_ownerMessages[i].lParam;
        }
      }
      // The answer of a started query is posted while a message of its client is handled, so the client is
      // known by then; an answer without one is the at-once answer of a query that could not start.
      if (answer->came && (answer->client == nullptr || Closed(answer->client))) break;
      if (GetTickCount() - start > timeout_ms) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        const bool fromLibrary = msg.hwnd == g_downloadWnd &&
                                 (msg.message == CAsynDataDown_Notify || msg.message == CAsynDataDown_Progress);
        if (fromLibrary) answer->client = reinterpret_cast<AsynClientHandle>(msg.lParam);
        if (msg.hwnd == g_downloadWnd && msg.message == CAsynDataDown_Notify) answer->notified = true;
        if (msg.hwnd == g_downloadWnd && msg.message == CAsynDataDown_Progress) ++answer->libraryProgress;
        DispatchMessageW(&msg);
      }
    }
    for (std::size_t i = first; i < g_ownerMessages.size(); ++i) {
      if (g_ownerMessages[i].message == CAsynDataDown_Progress) answer->progress.push_back(g_ownerMessages[i]);
    }
    return true;
  }

  // Dispatches every message that arrives within ms milliseconds (0: those queued now).
  static void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (ms > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
  }

  // True when the library no longer knows the handle.
  static bool Closed(AsynClientHandle client) {
    int code = 0;
    return GetResponseCode(client, &code) == 0;
  }

  harbex_test::ScopedTempDir work_;
  HWND owner_ = nullptr;
  CDownloadWnd* window_ = nullptr;
};

// Version information (kind 2) -------------------------------------------------------------------------------

TEST_F(DownloadWndTest, VersionAnswerFillsThePackageFacts) {
  struct Case {
    const char* what;
    std::string rule;   // for /online_install/, empty for the fixture's answer
    LPARAM success;
    const char* url;    // expected g_packageUrl (null: the preset stays)
    const char* md5;
    int size;
    const wchar_t* win;
  };
  const std::string setup = DownloadUrl("/dir/my setup.exe");
  const std::string good = "{\"code\":1,\"win\":\"6.1\",\"size\":1234,\"md5\":\"ab12cd\",\"url\":" + JsonString(setup) + "}";
  Case cases[] = {
      {"good answer", "{\"path\":\"/online_install/\",\"version\":" + good + "}", 1, setup.c_str(), "ab12cd", 1234,
       L"6.1"},
      {"404 with a good body", "{\"path\":\"/online_install/\",\"status\":404,\"version\":" + good + "}", 1,
       setup.c_str(), "ab12cd", 1234, L"6.1"},
      {"code 2 as text, no win",
       "{\"path\":\"/online_install/\",\"version_text\":\"{\\\"code\\\":\\\"2\\\",\\\"size\\\":5,\\\"md5\\\":"
       "\\\"x\\\",\\\"url\\\":\\\"http%3A%2F%2Fh%2Fp\\\"}\"}",
       1, "http://h/p", "x", 5, L"5.1"},
      {"code 0 resets the facts", "{\"path\":\"/online_install/\",\"version\":{\"code\":0,\"size\":9,\"md5\":\"m\"}}",
       0, "", "", 0, L"5.1"},
      {"status 500", "{\"path\":\"/online_install/\",\"status\":500}", 0, nullptr, nullptr, 0, nullptr},
      {"body of 14 bytes", "{\"path\":\"/online_install/\",\"body\":\"Len:1;ENC:1\\r\\nx\"}", 0, nullptr, nullptr, 0,
       nullptr},
      {"blank before the length field",
       "{\"path\":\"/online_install/\",\"body\":\" Len:5;ENC:1\\r\\n\\r\\nxxxxxxxxxxxxxxxxxxxxxxxx\"}", 0, nullptr,
       nullptr, 0, nullptr},
      // Without a fixed IV, one answer in about 256 would decipher to valid padding under the wrong key.
      {"payload under another key",
       "{\"path\":\"/online_install/\",\"key\":\"00112233445566778899aabbccddeeff\","
       "\"iv\":\"000102030405060708090a0b0c0d0e0f\"}",
       0, nullptr, nullptr, 0, nullptr},
      {"length field beyond the payload", "{\"path\":\"/online_install/\",\"len\":100000}", 0, nullptr, nullptr, 0,
       nullptr},
      {"length field short of the payload's blocks", "{\"path\":\"/online_install/\",\"len\":5}", 0, nullptr,
       nullptr, 0, nullptr},
      {"connection cut in the body", "{\"path\":\"/online_install/\",\"cut_after\":30}", 0, nullptr, nullptr, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ControlService(kVersionHost, "/_control/reset", "{}"));
    if (!c.rule.empty()) AddRule(kVersionHost, c.rule);
    g_packageUrl = "preset url";
    g_packageMd5 = "preset md5";
    g_packageSize = 777;
    g_minWindowsVersion = L"9.9";
    Answer answer;
    ASSERT_TRUE(Query(2, &answer));
    EXPECT_EQ(2u, answer.wParam);
    EXPECT_EQ(c.success, answer.lParam);
    ASSERT_NE(nullptr, answer.client);
    EXPECT_TRUE(Closed(answer.client));
    if (c.url != nullptr) {
      EXPECT_EQ(c.url, g_packageUrl);
      EXPECT_EQ(c.md5, g_packageMd5);
      EXPECT_EQ(c.size, g_packageSize);
      EXPECT_EQ(c.win, g_minWindowsVersion);
    } else {
      EXPECT_EQ("preset url", g_packageUrl);
      EXPECT_EQ("preset md5", g_packageMd5);
      EXPECT_EQ(777, g_packageSize);
      EXPECT_EQ(L"9.9", g_minWindowsVersion);
    }
  }
}

TEST_F(DownloadWndTest, VersionQueryNamesEditionPartnerAndLanguage) {
  Answer en;
  ASSERT_TRUE(Query(2, &en));
  g_chineseEdition = 1;
  g_languageCode = L"zh-cn";
  Answer cn;
  ASSERT_TRUE(Query(2, &cn));
  const std::string log = harbex_test::ReadServicesLog();
  EXPECT_NE(std::string::npos, log.find("l=en&pn=testpn&c=en&pd=kz4-pc"));
  EXPECT_NE(std::string::npos, log.find("l=cn&pn=testpn&c=zh-cn&pd=kz4-pc"));
  EXPECT_EQ(1, en.lParam);
  EXPECT_EQ(1, cn.lParam);
  EXPECT_TRUE(en.progress.empty() && cn.progress.empty()) << "progress is relayed during a package download only";
}

TEST_F(DownloadWndTest, AMissingUrlMemberStoresTheDefaultText) {
  AddRule(kVersionHost, "{\"path\":\"/online_install/\",\"version_text\":\"{\\\"code\\\":1}\"}");
  Answer answer;
  ASSERT_TRUE(Query(2, &answer));
  EXPECT_EQ(1, answer.lParam);
  EXPECT_EQ(WideToUtf8(DecodeUrl(L"system internal error")), g_packageUrl);
  EXPECT_EQ(L"5.1", g_minWindowsVersion);
}

// Offer list (kind 1) ----------------------------------------------------------------------------------------

class RegistryKey {
 public:
  RegistryKey(HKEY root, const std::wstring& path) : root_(root), path_(path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      RegCloseKey(key);
    }
  }
  ~RegistryKey() { RegDeleteTreeW(root_, path_.c_str()); }

 private:
  HKEY root_;
  std::wstring path_;
};

std::string OfferEntry(int queue, int entry, const std::string& regPath, const std::string& id,
                       const std::string& name = "Name", const std::string& agreement = "terms") {
  return "[Queue" + std::to_string(queue) + "_" + std::to_string(entry) + "]\nRegPath=" + regPath + "\nId=" + id +
         "\nName=" + name + "\nDescription=About " + id + "\nDownloadUrl=http://@DOWNLOAD_HOST@/offers/" + id +
         ".exe\nAgreement=" + agreement + "\n";
}

std::vector<std::wstring> OfferIds() {
  std::vector<std::wstring> ids;
  for (const BindOffer& offer : g_bindOffers) ids.push_back(offer.Id);
  return ids;
}

TEST_F(DownloadWndTest, OfferListTakesTheFirstUsableEntryOfEachQueue) {
  RegistryKey installed(HKEY_CURRENT_USER, L"Software\\HarbexTest\\Installed");
  const std::string present = "HKEY_CURRENT_USER\\Software\\HarbexTest\\Installed";
  struct Case {
    const char* what;
    std::string ini;
    std::vector<std::wstring> ids;
  } cases[] = {
      {"installed product skipped, third entry never read",
       "[KzSoftBindList]\nQueueCount=1\n[Queue1]\nCount=3\n" + OfferEntry(1, 1, present, "a") +
           OfferEntry(1, 2, "", "b") + OfferEntry(1, 3, "", "c"),
       {L"b"}},
      {"entry without a name skipped",
       "[KzSoftBindList]\nQueueCount=2\n[Queue1]\nCount=2\n" + OfferEntry(1, 1, "", "a", "") +
           OfferEntry(1, 2, "", "b") + "[Queue2]\nCount=1\n" + OfferEntry(2, 1, "", "c"),
       {L"b", L"c"}},
      {"other letter case or prefix is no presence test",
       "[KzSoftBindList]\nQueueCount=3\n[Queue1]\nCount=1\n" +
           OfferEntry(1, 1, "hkey_current_user\\Software\\HarbexTest\\Installed", "a") + "[Queue2]\nCount=1\n" +
           OfferEntry(2, 1, "HKCU\\Software\\HarbexTest\\Installed", "b") + "[Queue3]\nCount=1\n" +
           OfferEntry(3, 1, "HKEY_LOCAL_MACHINE", "c"),
       {L"a", L"b", L"c"}},
      {"no queues", "[KzSoftBindList]\nQueueCount=0\n" + OfferEntry(1, 1, "", "a"), {}},
      {"no list section", "[Other]\nx=1\n", {}},
      {"a huge queue count ends with the addressable queues",
       "[KzSoftBindList]\nQueueCount=2000000000\n[Queue1]\nCount=2000000000\n" + OfferEntry(1, 1, "", "a") +
           "[Queue99]\nCount=1\n" + OfferEntry(99, 1, "", "z"),
       {L"a", L"z"}},
      {"section names beyond nine characters are not read",
       "[KzSoftBindList]\nQueueCount=10\n[Queue10]\nCount=10\n" + OfferEntry(10, 10, "", "ten"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ControlService(kOfferHost, "/_control/reset", "{}"));
    AddRule(kOfferHost, "{\"path\":\"/gl\",\"offers_ini\":" + JsonString(c.ini) + "}");
    g_bindOffers.clear();
    g_hasBindOffers = 1;
    g_offerListReady = 0;
    Answer answer;
    ASSERT_TRUE(Query(1, &answer));
    EXPECT_EQ(1u, answer.wParam);
    EXPECT_EQ(1, answer.lParam);
    EXPECT_TRUE(Closed(answer.client));
    EXPECT_EQ(1, g_offerListReady);
    EXPECT_EQ(c.ids, OfferIds());
    EXPECT_EQ(c.ids.empty() ? 0 : 1, g_hasBindOffers);
  }
}

TEST_F(DownloadWndTest, OfferListFromTheFixtureIsStoredAsUtf16AndRead) {
  RegistryKey reader(HKEY_CURRENT_USER, L"Software\\HarbexDemo\\ReaderInstalled");
  Answer answer;
  ASSERT_TRUE(Query(1, &answer));
  EXPECT_EQ(1, answer.lParam);
  ASSERT_EQ(2u, g_bindOffers.size());
  EXPECT_EQ(L"notes", g_bindOffers[0].Id);
  EXPECT_EQ(L"Torvane Notes", g_bindOffers[0].Name);
  EXPECT_EQ(L"Notes that follow you from page to page.", g_bindOffers[0].Description);
  EXPECT_EQ(Utf8ToWide(DownloadUrl("/offers/notes_setup.exe")), g_bindOffers[0].DownloadUrl);
  EXPECT_EQ(L"weather", g_bindOffers[1].Id);
  EXPECT_EQ(Utf8ToWide(DownloadUrl("/offers/weather_terms.html")), g_bindOffers[1].Agreement) << "trimmed";

  const std::string file = ReadFileBytes(work_.path() + L"KzSoftBindList.ini");
  ASSERT_GT(file.size(), 2u);
  EXPECT_EQ("\xFF\xFE", file.substr(0, 2));
  const std::wstring text(reinterpret_cast<const wchar_t*>(file.data() + 2), (file.size() - 2) / 2);
  EXPECT_NE(std::wstring::npos, text.find(L"[KzSoftBindList]"));

  const std::string log = harbex_test::ReadServicesLog();
  EXPECT_NE(std::string::npos, log.find("l=en&p=testpn&c=en"));
}

TEST_F(DownloadWndTest, FailedOfferListsLeaveTheOffersAndStillCountAsAnswered) {
  struct Case {
    const char* what;
    std::string rule;
  } cases[] = {
      {"status 404", "{\"path\":\"/gl\",\"status\":404}"},
      {"empty body", "{\"path\":\"/gl\",\"body\":\"\"}"},
      {"enciphered under another key", "{\"path\":\"/gl\",\"key\":\"Other123\"}"},
      {"not an offer list", "{\"path\":\"/gl\",\"body\":\"just some text of no use\"}"},
      {"connection cut", "{\"path\":\"/gl\",\"cut_after\":5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ControlService(kOfferHost, "/_control/reset", "{}"));
    AddRule(kOfferHost, c.rule);
    g_bindOffers.assign(1, BindOffer{L"kept", L"Kept", L"", L"http://x/", L""});
    g_hasBindOffers = 1;
    g_offerListReady = 0;
    Answer answer;
    ASSERT_TRUE(Query(1, &answer));
    EXPECT_EQ(0, answer.lParam);
    EXPECT_TRUE(Closed(answer.client));
    EXPECT_EQ(1, g_offerListReady);
    EXPECT_EQ(std::vector<std::wstring>{L"kept"}, OfferIds());
  }
}

TEST_F(DownloadWndTest, ChineseEditionAsksItsOwnOfferHost) {
  g_chineseEdition = 1;
  g_languageCode = L"zh-cn";
  Answer answer;
  ASSERT_TRUE(Query(1, &answer));
  EXPECT_EQ(1, answer.lParam);
  const std::string log = harbex_test::ReadServicesLog();
  const std::string port = std::string(kOfferHostCn).substr(std::string(kOfferHostCn).rfind(':') + 1);
  std::size_t at = log.find("l=cn&p=testpn&c=zh-cn");
  ASSERT_NE(std::string::npos, at);
  std::size_t begin = log.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  const std::string entry = log.substr(begin, log.find('\n', at) - begin);
  EXPECT_NE(std::string::npos, entry.find("\"port\": " + port)) << entry;
}

// Package in one request (kind 3) ----------------------------------------------------------------------------

TEST_F(DownloadWndTest, PackageIsAcceptedOnlyWithTheMakersSignature) {
  struct Case {
    const char* what;
    std::wstring kind;
    bool right_md5;
    LPARAM success;
  } cases[] = {
      {"maker, right MD5", L"maker", true, 1},
      {"maker, wrong MD5", L"maker", false, 1},
      {"other signer, right MD5", L"other", true, 0},
      {"other signer, wrong MD5", L"other", false, 0},
      {"unsigned, right MD5", L"unsigned", true, 0},
      {"tampered after signing", L"tampered", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string program = SignedProgram(c.kind);
    const std::string md5 = PutFile("/kz_setup.exe", program);
    g_packageUrl = DownloadUrl("/kz_setup.exe");
    g_packageMd5 = c.right_md5 ? md5 : "00000000000000000000000000000000";
    DeleteFileW(g_packagePath.c_str());
    Answer answer;
    ASSERT_TRUE(Query(3, &answer));
    EXPECT_EQ(3u, answer.wParam);
    EXPECT_EQ(c.success, answer.lParam);
    EXPECT_TRUE(Closed(answer.client));
    EXPECT_EQ(program, ReadFileBytes(g_packagePath)) << "the file stays whatever the outcome";
    EXPECT_EQ(c.success == 1, g_heldPackage.held()) << "an accepted package stays held for the hand-over";
  }
  // The package came gzip-coded: the request asks for it and the saved file is the plain program.
  const std::string log = harbex_test::ReadServicesLog();
  EXPECT_NE(std::string::npos, log.find("gzip, deflate"));
}

// The accepted package is held from its check until the main window hands it to the setup: another process can
// neither write, replace, rename nor delete it meanwhile.
TEST_F(DownloadWndTest, AnAcceptedPackageIsHeldUntilTheHandOver) {
  const std::string program = SignedProgram(L"maker");
  PutFile("/kz_setup.exe", program);
  g_packageUrl = DownloadUrl("/kz_setup.exe");
  Answer answer;
  ASSERT_TRUE(Query(3, &answer));
  ASSERT_EQ(1, answer.lParam);
  ASSERT_TRUE(g_heldPackage.held());
  EXPECT_EQ(g_packagePath, g_heldPackage.path());
  const std::wstring unsignedProgram = harbex_test::SignedProgramPath(L"unsigned");
  for (harbex_test::FileChange change : harbex_test::kEveryFileChange) {
    EXPECT_FALSE(harbex_test::ChangedByAnotherProcess(change, g_packagePath, unsignedProgram))
        << harbex_test::FileChangeName(change);
  }
  EXPECT_EQ(program, ReadFileBytes(g_packagePath));
  EXPECT_EQ(1, IsFileSignedByMaker(g_heldPackage.handle(), g_packagePath.c_str()));
}

TEST_F(DownloadWndTest, PackageAnswersThatCannotBeAPackageFail) {
  const std::string program = SignedProgram(L"maker");
  struct Case {
    const char* what;
    std::string file;
    std::string rule;  // for /kz_setup.exe on the download server
    bool saved;
  } cases[] = {
      {"66 bytes", std::string(66, 'x'), "", false},
      {"67 bytes are saved and checked", std::string(67, 'x'), "", true},
      {"status 404", program, "{\"path\":\"/kz_setup.exe\",\"status\":404}", false},
      {"connection cut", program, "{\"path\":\"/kz_setup.exe\",\"cut_after\":1000,\"no_gzip\":true}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ControlService(kDownloadHost, "/_control/reset", "{}"));
    const std::string md5 = PutFile("/kz_setup.exe", c.file);
    if (!c.rule.empty()) AddRule(kDownloadHost, c.rule);
    g_packageUrl = DownloadUrl("/kz_setup.exe");
    g_packageMd5 = md5;
    DeleteFileW(g_packagePath.c_str());
    Answer answer;
    ASSERT_TRUE(Query(3, &answer));
    EXPECT_EQ(0, answer.lParam);
    EXPECT_TRUE(Closed(answer.client));
    EXPECT_EQ(c.saved, GetFileAttributesW(g_packagePath.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (c.saved) {
      EXPECT_EQ(c.file, ReadFileBytes(g_packagePath));
    }
  }
}

TEST_F(DownloadWndTest, ProgressReachesTheOwnerDuringThePackageDownloadOnly) {
  const std::string program = SignedProgram(L"maker");
  PutFile("/kz_setup.exe", program);
  g_packageUrl = DownloadUrl("/kz_setup.exe");
  AddRule(kDownloadHost, "{\"path\":\"/kz_setup.exe\",\"chunk_size\":8192,\"chunk_delay_ms\":5,\"no_gzip\":true}");

  Answer package;
  ASSERT_TRUE(Query(3, &package));
  EXPECT_EQ(1, package.lParam);
  ASSERT_GE(package.progress.size(), 3u);
  WPARAM last = 0;
  for (const Recorded& p : package.progress) {
    EXPECT_EQ(reinterpret_cast<LPARAM>(package.client), p.lParam) << "lParam is the client handle";
    EXPECT_GE(p.wParam, last);
    last = p.wParam;
  }
  EXPECT_EQ(100u, last);

  // The size probe brings the same body with progress from the library, which is not passed on.
  Answer probe;
  ASSERT_TRUE(Query(4, &probe));
  EXPECT_GT(probe.libraryProgress, 0);
  EXPECT_TRUE(probe.progress.empty());
}

// Size probe (kind 4) ----------------------------------------------------------------------------------------

TEST_F(DownloadWndTest, SizeProbeAnnouncesTheLengthOfA206Only) {
  const std::string file(5000, 'q');
  struct Case {
    const char* what;
    std::string rule;
    WPARAM length;
    LPARAM flag;
  } cases[] = {
      {"range answered with 206", "", 5000, 1},
      {"range ignored: 200", "{\"path\":\"/probe.bin\",\"ignore_range\":true}", 0, 0},
      {"206 without a length", "{\"path\":\"/probe.bin\",\"status\":206,\"content_length\":\"omit\"}", 0, 0},
      {"404", "{\"path\":\"/probe.bin\",\"status\":404}", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ControlService(kDownloadHost, "/_control/reset", "{}"));
    PutFile("/probe.bin", file);
    if (!c.rule.empty()) AddRule(kDownloadHost, c.rule);
    g_packageUrl = DownloadUrl("/probe.bin");
    Answer answer;
    ASSERT_TRUE(Query(4, &answer));
    EXPECT_EQ(c.length, answer.wParam);
    EXPECT_EQ(c.flag, answer.lParam);
    EXPECT_TRUE(Closed(answer.client));
  }
  const std::string log = harbex_test::ReadServicesLog();
  EXPECT_NE(std::string::npos, log.find("bytes=0-"));
}

// The body bytes that the download server sent for each request of path, in the order they were answered.
std::vector<long long> BytesSentFor(const std::string& path) {
  std::vector<long long> sent;
  for (const harbex_test::LoggedRequest& request : harbex_test::LoggedRequests(path)) sent.push_back(request.bytesSent);
  return sent;
}

TEST_F(DownloadWndTest, SizeProbeEndsItsTransferOnceTheHeadHasArrived) {
  // A package whose body, at this pace, takes several seconds: the probe has its answer from the first piece.
  const int size = 8 * 1024 * 1024;
  struct Case {
    const char* what;
    std::string path;
    std::string rule;  // more keys of the path's rule
    WPARAM length;
    LPARAM flag;
  } cases[] = {
      {"206", "/big-206.bin", "", static_cast<WPARAM>(size), 1},
      {"range ignored: 200", "/big-200.bin", ",\"ignore_range\":true", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ControlService(kDownloadHost, "/_control/reset", "{}"));
    ASSERT_TRUE(ControlService(kDownloadHost, "/_control/file",
                               "{\"path\":" + JsonString(c.path) + ",\"generate\":{\"size\":" +
                                   std::to_string(size) + ",\"seed\":4}}"));
    AddRule(kDownloadHost,
            "{\"path\":" + JsonString(c.path) + ",\"chunk_size\":65536,\"chunk_delay_ms\":50" + c.rule + "}");
    g_packageUrl = DownloadUrl(c.path);
    const std::size_t seen = g_ownerMessages.size();
    Answer answer;
    ASSERT_TRUE(Query(4, &answer));
    EXPECT_EQ(c.length, answer.wParam);
    EXPECT_EQ(c.flag, answer.lParam);
    EXPECT_FALSE(answer.notified) << "answered before the body's end";
    EXPECT_TRUE(Closed(answer.client));
    // Messages of the probe that were queued before its client closed bring no second answer.
    PumpFor(300);
    int answers = 0;
    for (std::size_t i = seen; i < g_ownerMessages.size(); ++i) {
      answers += g_ownerMessages[i].message == WM_Harbex_Message_FileSize_Done;
    }
    EXPECT_EQ(1, answers);
    const std::vector<long long> sent = BytesSentFor(c.path);
    ASSERT_EQ(1u, sent.size());
    EXPECT_LT(sent[0], size / 4) << "the server stopped sending once the client had gone";
  }
}

// Queries that cannot start, and a main window that is gone ----------------------------------------------------

TEST_F(DownloadWndTest, QueriesThatCannotStartAreAnsweredAtOnce) {
  PutFile("/f.bin", std::string(100, 'f'));
  // "http://host/f.bin?" and padding up to exactly the buffer's 2083 characters, and one more.
  std::string fits = DownloadUrl("/f.bin?pad=");
  fits += std::string(2083 - fits.size(), 'p');
  struct Case {
    const char* what;
    int kind;
    std::string url;
    bool request_runs;
  } cases[] = {
      {"package URL of 2083 bytes runs", 3, fits, true},
      {"package URL of 2084 bytes", 3, fits + "p", false},
      {"size probe URL of 2084 bytes", 4, fits + "p", false},
      {"no package URL yet", 3, "", false},
      {"package URL the library cannot use", 3, "ftp://example/kz_setup.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_packageUrl = c.url;
    Answer answer;
    ASSERT_TRUE(Query(c.kind, &answer));
    EXPECT_EQ(c.kind == 4 ? 0u : static_cast<WPARAM>(c.kind), answer.wParam);
    EXPECT_EQ(0, answer.lParam);
    EXPECT_EQ(c.request_runs, answer.client != nullptr);
  }

  // Without the library no client can be created: the answer still comes, for the offer list as well.
  Finalize();
  g_offerListReady = 0;
  Answer answer;
  ASSERT_TRUE(Query(1, &answer));
  EXPECT_EQ(1u, answer.wParam);
  EXPECT_EQ(0, answer.lParam);
  EXPECT_EQ(1, g_offerListReady);
  EXPECT_EQ(nullptr, answer.client);
  ASSERT_NE(0, Init());
}

TEST_F(DownloadWndTest, NoAnswerOnceTheMainWindowIsGoneAndTheHandleIsStillClosed) {
  AddRule(kVersionHost, "{\"path\":\"/online_install/\",\"delay_ms\":300}");
  PostMessageW(g_downloadWnd, WM_Harbex_Message_SendQuery, 2, 0);
  DestroyWindow(owner_);
  const std::size_t seen = g_ownerMessages.size();
  Answer answer;
  // The query above is the one whose Notify comes; Query only pumps for it here.
  bool killed = false;
  const DWORD start = GetTickCount();
  while (!killed && GetTickCount() - start < 20000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == g_downloadWnd && msg.message == CAsynDataDown_Notify) {
        answer.client = reinterpret_cast<AsynClientHandle>(msg.lParam);
      }
      DispatchMessageW(&msg);
      if (msg.hwnd == g_downloadWnd && msg.message == WM_HARBEX_MESSAGE_KILL_REQUEST) killed = true;
    }
  }
  ASSERT_TRUE(killed);
  ASSERT_NE(nullptr, answer.client);
  EXPECT_TRUE(Closed(answer.client));
  EXPECT_EQ(seen, g_ownerMessages.size());
  EXPECT_EQ(1, window_->success) << "the answer itself was read";
}

}  // namespace
