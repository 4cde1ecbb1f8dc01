/*
 * Tests which addresses OpenWebLink passes on and what it reports. A launcher that records
 * addresses replaces the shell, so no browser starts and the tests can see exactly what would have
 * been opened.
 */
#include "installer/web_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Global because the launcher is a plain function pointer and cannot carry state of its own.
std::vector<std::wstring> g_opened;

bool RecordOpening(HWND, const wchar_t* url) {
  g_opened.push_back(url);
  return true;
}

bool RefuseOpening(HWND, const wchar_t*) { return false; }

class WebLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_opened.clear();
    SetWebLinkLauncherForTesting(RecordOpening);
  }
  // Null puts the real shell launcher back, so the replacement does not outlast the test.
  void TearDown() override { SetWebLinkLauncherForTesting(nullptr); }
};

TEST_F(WebLinkTest, OpensOnlyWebAddressesWithAHost) {
  const wchar_t* opened[] = {
      L"http://example.com",
      L"HTTPS://Example.com/help?a=1&b=2#top",
      L"hTtP://127.0.0.1:18085/kz3/",
      L"http://user@host.example:8080/x",
      L"http://[::1]:80/",
      L"https://b\u00fccher.example/",
      L"http://host:/",
  };
  for (const wchar_t* url : opened) {
    // Cleared for each address, so a size of 1 below means this address was opened exactly once.
    g_opened.clear();
    EXPECT_TRUE(OpenWebLink(nullptr, url)) << url;
    ASSERT_EQ(1u, g_opened.size()) << url;
    EXPECT_EQ(url, g_opened[0]);
  }

  const wchar_t* refused[] = {
      nullptr,
      L"",
      L"http:",
      L"http://",
      L"http:///path",
      L"http://?q",
      L"http://user@/",
      L"https:example.com",
      L"http:\\\\example.com",
      L"http://example.com\\..\\x",
      L"http://exa mple.com/",
      L"http://example.com/a b",
      L"http://example.com/\" --flag \"",
      L" http://example.com/",
      L"http://example.com/\r\n",
      L"http://example.com:80x/",
      L"http://[::1/",
      L"http://[]/",
      L"http://ex<ample.com/",
      L"ftp://example.com/",
      L"file:///C:/windows/notepad.exe",
      L"C:\\windows\\notepad.exe",
      L"notepad.exe",
      L"\\\\server\\share\\setup.exe",
      L"javascript:alert(1)",
      L"mailto:someone@example.com",
      L"httpx://example.com/",
  };
  g_opened.clear();
  for (const wchar_t* url : refused) EXPECT_FALSE(OpenWebLink(nullptr, url)) << (url ? url : L"(null)");
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(WebLinkTest, ReportsAFailedOpening) {
  SetWebLinkLauncherForTesting(RefuseOpening);
  // The address is acceptable, so the false comes from the launcher's own result.
  EXPECT_FALSE(OpenWebLink(nullptr, L"http://example.com/"));
}

}  // namespace
