// The machine id's choice among adapters, and the system queries through registry keys of the test's own
// (a scratch key stands in for HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE while a test runs).
#include "net/machine_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// The adapters differ only in the last address byte, so the end of the id shows which one was
// chosen: 0x02 gives "001a2b3c4d02".
AdapterRecord Adapter(bool physical, DWORD subType, unsigned char last) {
  AdapterRecord record;
  record.physical = physical;
  record.mediaSubType = subType;
  const unsigned char address[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, last};
  std::copy(address, address + 6, record.address);
  return record;
}

TEST(MachineIdentityTest, PrefersTheFirstWiredPhysicalAdapter) {
  // Physical and not wireless, so only its zero address can rule it out.
  const AdapterRecord zero = {true, 0, {0, 0, 0, 0, 0, 0}};
  // The order of the adapters is part of each case: a wired one ends the search, while a wireless
  // one is replaced by any later usable adapter. Subtype 6 shows that values other than 0 also
  // count as wired.
  struct Case {
    const char* what;
    std::vector<AdapterRecord> adapters;
    const wchar_t* id;
  } cases[] = {
      {"wireless before wired", {Adapter(true, 2, 0x01), Adapter(true, 0, 0x02)}, L"001a2b3c4d02"},
      {"two wired", {Adapter(true, 0, 0xAB), Adapter(true, 0, 0x02)}, L"001a2b3c4dab"},
      {"two wireless", {Adapter(true, 2, 0x01), Adapter(true, 2, 0x02)}, L"001a2b3c4d02"},
      {"wired, then wireless", {Adapter(true, 6, 0x01), Adapter(true, 2, 0x02)}, L"001a2b3c4d01"},
      {"virtual ones skipped", {Adapter(false, 0, 0x01), Adapter(true, 2, 0x02), Adapter(false, 0, 0x03)},
       L"001a2b3c4d02"},
      {"zero address skipped", {zero, Adapter(true, 2, 0x05)}, L"001a2b3c4d05"},
      {"none physical", {Adapter(false, 0, 0x01), zero}, L""},
      {"no adapters", {}, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectMachineId(c.adapters), c.id) << c.what;
  }
}

TEST(MachineIdentityTest, KeepsAFoundIdAndSearchesAgainWhileThereIsNone) {
  // A planted id must come back unchanged, which shows that a set value is returned without a
  // search.
  g_machineId = L"0123456789ab";
  EXPECT_EQ(GetMachineId(), L"0123456789ab");

  g_machineId.clear();
  const std::wstring found = GetMachineId();
  EXPECT_EQ(found, g_machineId);
  // The result depends on the machine running the test, so both no id and a full 12-digit id are
  // accepted.
  EXPECT_TRUE(found.empty() || found.size() == 12) << found;
  // Leaves no id behind for tests that run later in the same process.
  g_machineId.clear();
}

TEST(MachineIdentityTest, AnUnknownAdapterIsNotPhysical) {
  // A value the function would not write by itself; finding 7 afterwards shows that an unknown
  // adapter leaves the out value alone.
  DWORD subType = 7;
  EXPECT_FALSE(IsPhysicalAdapter("{00000000-1111-2222-3333-444444444444}", &subType));
  EXPECT_EQ(subType, 7u);
  EXPECT_FALSE(IsPhysicalAdapter(nullptr, &subType));
  EXPECT_FALSE(IsPhysicalAdapter("{00000000-1111-2222-3333-444444444444}", nullptr));
}

// For the life of the object, root is a fresh empty key of the test's own; the real root comes back after.
class ScopedRootOverride {
 public:
  explicit ScopedRootOverride(HKEY root) : root_(root) {
    // The process id keeps test processes running at the same time apart.
    path_ = L"Software\\HarbexTest_" + std::to_wstring(GetCurrentProcessId());
    // Removes what an interrupted run with the same process id may have left, so the key starts
    // empty.
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &scratch_, nullptr));
    // From here on, this process's accesses through root land in the scratch key.
    EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(root_, scratch_));
  }
  ~ScopedRootOverride() {
    // The real root must return first: when root is HKEY_CURRENT_USER, the deletion below would
    // otherwise look for the path inside the scratch key.
    RegOverridePredefKey(root_, nullptr);
    RegCloseKey(scratch_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }

  // Writes the string value name = value into subkey (created when missing) of the stand-in root.
  void SetText(const wchar_t* subkey, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    // Works on the scratch handle directly, so it does not depend on which root is overridden. A
    // failed assertion leaves only this helper, not the calling test.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(scratch_, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // A null name creates the key without a value, which is how a test sets up an existing but
    // empty key.
    if (name != nullptr) {
      // The size counts the terminator, as REG_SZ data should.
      EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
    }
    RegCloseKey(key);
  }

 private:
  HKEY root_;
  HKEY scratch_ = nullptr;
  std::wstring path_;
};

TEST(MachineIdentityTest, CountryCodeComesFromTheRegionalSettings) {
  const wchar_t kKey[] = L"Control Panel\\International";
  ScopedRootOverride user(HKEY_CURRENT_USER);
  // The steps build on each other: no key gives the fixed text, an empty key gives empty text, and
  // then the value itself is returned.
  EXPECT_EQ(GetCountryCode(), L"unknow");
  user.SetText(kKey, nullptr, L"");
  EXPECT_EQ(GetCountryCode(), L"");
  user.SetText(kKey, L"iCountry", L"86");
  EXPECT_EQ(GetCountryCode(), L"86");
  // 300 characters show that the reader sizes its buffer by the value and does not cut long text.
  const std::wstring long_value(300, L'7');
  user.SetText(kKey, L"iCountry", long_value);
  EXPECT_EQ(GetCountryCode(), long_value);
}

TEST(MachineIdentityTest, InternetExplorerMajorVersionPrefersSvcVersion) {
  const wchar_t kKey[] = L"Software\\Microsoft\\Internet Explorer";
  ScopedRootOverride machine(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(GetIEMajorVersion(), L"");
  machine.SetText(kKey, L"Version", L"9.0.8112.1");
  EXPECT_EQ(GetIEMajorVersion(), L"9");
  // An svcVersion that exists but is empty must still fall back to Version, so the answer stays 9
  // until a filled one outranks it.
  machine.SetText(kKey, L"svcVersion", L"");
  EXPECT_EQ(GetIEMajorVersion(), L"9");
  machine.SetText(kKey, L"svcVersion", L"11.0.9600.1");
  EXPECT_EQ(GetIEMajorVersion(), L"11");
  // Text without a dot is taken whole.
  machine.SetText(kKey, L"svcVersion", L"12");
  EXPECT_EQ(GetIEMajorVersion(), L"12");
}

TEST(MachineIdentityTest, FileVersionTextOfTheFixedVersion) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
  // The old text shows that the call replaces the output on success, and below that it empties it
  // on failure.
  std::wstring version = L"previous";
  EXPECT_EQ(GetFileVersionText(self, version), 1);
  // Expects the test executable to carry a version resource with exactly these four numbers.
  EXPECT_EQ(version, L"4.1.2.3000");

  harbex_test::ScopedTempDir temp;
  const std::wstring plain = temp.path() + L"plain.txt";
  ASSERT_TRUE(harbex_test::WriteFileBytes(plain, "no version resource here"));
  // Three ways to fail: a file without the resource, a missing file and a null path. The cast
  // gives the list a single element type, which a bare nullptr would prevent.
  for (const wchar_t* path : {plain.c_str(), L"Z:\\no\\such\\file.exe", static_cast<const wchar_t*>(nullptr)}) {
    version = L"previous";
    EXPECT_EQ(GetFileVersionText(path, version), 0);
    EXPECT_EQ(version, L"");
  }
}

}  // namespace
