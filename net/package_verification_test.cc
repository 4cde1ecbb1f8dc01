#include "net/package_verification.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/scoped_file.h"
#include "net/held_package.h"
#include "state/process_state.h"
#include "tests/test_support.h"

namespace {

using harbex_test::ScopedTempDir;
using harbex_test::WriteFileBytes;

const char kMd5Abc[] = "900150983CD24FB0D6963F7D28E17F72";
const char kMd5Ab[] = "187EF4436122D1CC2F40DC2B92F0EBA0";
const char kMd5Abcdef[] = "E80B5017098950FC58AAD83C8C14978E";
const char kMd5Empty[] = "D41D8CD98F00B204E9800998ECF8427E";

// Sets g_packageSize for one test and puts the old value back.
class PackageMd5Test : public ::testing::Test {
 protected:
  PackageMd5Test() : saved_(g_packageSize) {}
  ~PackageMd5Test() override { g_packageSize = saved_; }

  // The counter gives each call its own file, package1.exe, package2.exe and so on. EXPECT_TRUE is
  // used because gtest's ASSERT macros cannot stand in a function that returns a value.
  std::wstring File(const std::string& bytes) {
    std::wstring path = dir_.path() + L"package" + std::to_wstring(++count_) + L".exe";
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }

  ScopedTempDir dir_;

 private:
  int saved_;
  int count_ = 0;
};

TEST(DataMd5, DigestOfTheBufferOrEmptyForNoBytes) {
  EXPECT_EQ(kMd5Abc, GetDataMd5("abc", 3));
  EXPECT_EQ("", GetDataMd5(nullptr, 3));
  EXPECT_EQ("", GetDataMd5("abc", 0));
  EXPECT_EQ("", GetDataMd5("abc", -1));
}

// The texts of 31 and 33 characters fail on the length check alone, before any characters are
// compared. Zero bytes are refused even against the digest of empty input, because CheckDataMd5
// turns down a length of 0 or less first.
TEST(DataMd5, CheckComparesIgnoringCaseAndRefusesMissingArguments) {
  struct Case {
    const char* data;
    int length;
    const char* expected;
    int result;
  } cases[] = {
      {"abc", 3, kMd5Abc, 1},
      {"abc", 3, "900150983cd24fb0d6963f7d28e17f72", 1},
      {"abc", 3, "900150983cD24fB0d6963F7d28E17F72", 1},
      {"abd", 3, kMd5Abc, 0},
      {"abc", 3, "900150983CD24FB0D6963F7D28E17F7", 0},   // one character short
      {"abc", 3, "900150983CD24FB0D6963F7D28E17F720", 0}, // one character more
      {"abc", 3, "", 0},
      {nullptr, 3, kMd5Abc, 0},
      {"abc", 3, nullptr, 0},
      {"abc", 0, kMd5Empty, 0},
      {"abc", -3, "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, CheckDataMd5(c.data, c.length, c.expected))
        << (c.data ? c.data : "(null)") << " " << c.length << " " << (c.expected ? c.expected : "(null)");
  }
}

// With a positive g_packageSize the digest covers the smaller of the two sizes: 3 of the 6 bytes
// of "abcdef", but 2 for "ab". An empty file that can be opened has a digest, kMd5Empty, unlike an
// empty buffer, for which GetDataMd5 gives an empty text.
TEST_F(PackageMd5Test, HashesThePackageSizeOrTheWholeFile) {
  struct Case {
    std::string bytes;
    int packageSize;
    const char* md5;
  } cases[] = {
      {"abc", 0, kMd5Abc},         // no size known yet: the whole file
      {"abc", -5, kMd5Abc},
      {"abc", 3, kMd5Abc},
      {"abcdef", 3, kMd5Abc},      // bytes after the package do not count
      {"ab", 3, kMd5Ab},           // a short file is hashed as far as it goes
      {"abcdef", 1000000, kMd5Abcdef},
      {"", 3, kMd5Empty},
      {"", 0, kMd5Empty},
  };
  for (const Case& c : cases) {
    g_packageSize = c.packageSize;
    std::wstring path = File(c.bytes);
    EXPECT_EQ(c.md5, GetFileMd5(path.c_str())) << c.bytes << " " << c.packageSize;
  }
}

TEST_F(PackageMd5Test, CheckFileMatchesIgnoringCase) {
  g_packageSize = 3;
  std::wstring longer = File("abcdef");
  EXPECT_EQ(1, CheckFileMd5(longer.c_str(), kMd5Abc));
  EXPECT_EQ(1, CheckFileMd5(longer.c_str(), "900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_EQ(0, CheckFileMd5(longer.c_str(), kMd5Abcdef));
  EXPECT_EQ(0, CheckFileMd5(nullptr, kMd5Abc));
  EXPECT_EQ(0, CheckFileMd5(longer.c_str(), nullptr));
  HeldPackage held(longer);
  ASSERT_TRUE(held.held());
  EXPECT_EQ(1, CheckHandleMd5(held.handle(), "900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_EQ(0, CheckHandleMd5(held.handle(), kMd5Abcdef));
  EXPECT_EQ(0, CheckHandleMd5(held.handle(), nullptr));
  EXPECT_EQ(0, CheckHandleMd5(INVALID_HANDLE_VALUE, ""));  // no digest matches nothing
}

TEST_F(PackageMd5Test, AFileThatCannotBeReadMatchesNothing) {
  g_packageSize = 0;
  std::wstring missing = dir_.path() + L"missing.exe";
  EXPECT_EQ("", GetFileMd5(missing.c_str()));
  EXPECT_EQ("", GetFileMd5(nullptr));
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, which GetFileMd5 does not
  // pass.
  EXPECT_EQ("", GetFileMd5(dir_.path().c_str()));  // a folder
  EXPECT_EQ(0, CheckFileMd5(missing.c_str(), ""));
  EXPECT_EQ(0, CheckFileMd5(missing.c_str(), kMd5Empty));
}

TEST_F(PackageMd5Test, HandleIsHashedFromItsStartWhileAnotherWriterHoldsIt) {
  g_packageSize = 0;
  std::wstring path = File("abc");
  // The handle needs read access as well, since GetHandleMd5 reads through it. GetFileMd5 later
  // opens the file a second time, which works only because this open shares reading and that one
  // shares writing.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  LARGE_INTEGER end = {};
  SetFilePointerEx(writer, end, nullptr, FILE_END);
  EXPECT_EQ(kMd5Abc, GetHandleMd5(writer));  // the pointer stood at the end
  EXPECT_EQ(kMd5Abc, GetFileMd5(path.c_str()));
  CloseHandle(writer);
  EXPECT_EQ("", GetHandleMd5(INVALID_HANDLE_VALUE));
  EXPECT_EQ("", GetHandleMd5(nullptr));
}

TEST_F(PackageMd5Test, PartsOfAFileAreHashedPieceByPiece) {
  // Longer than several of the pieces that the digest reads at a time.
  std::string bytes(200000, '\0');
  // 131 is odd, so 256 neighbouring bytes all differ (7, 138, 13, ...) and a part that starts one
  // byte off gives another digest.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  const std::wstring path = File(bytes);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // Computes the expected text from memory, without the file reading under test. It suits only
  // counts above 0, as GetDataMd5 gives an empty text for 0; the row {5, 0} therefore names
  // kMd5Empty.
  auto part = [&](size_t at, size_t n) { return GetDataMd5(bytes.data() + at, static_cast<int>(n)); };
  struct Case {
    std::uint64_t position;
    std::uint64_t count;
    std::string md5;
  } cases[] = {
      {0, 200000, part(0, 200000)},   {70000, 100000, part(70000, 100000)}, {199999, 1, part(199999, 1)},
      {65536, 65536, part(65536, 65536)}, {5, 0, kMd5Empty},
      {150000, 60000, ""},  // runs past the end
      {200000, 1, ""},
  };
  // One handle serves all rows because each call seeks to its own position first. For {150000,
  // 60000} the first read brings 50000 bytes and the next none, so the result is empty rather than
  // the digest of the shorter part.
  for (const Case& c : cases) {
    EXPECT_EQ(c.md5, GetFilePartMd5(file, c.position, c.count)) << c.position << " " << c.count;
  }
  EXPECT_EQ(1, CheckFilePartMd5(file, 5, 0, "d41d8cd98f00b204e9800998ecf8427e"));  // letter case aside
  EXPECT_EQ(0, CheckFilePartMd5(file, 5, 0, kMd5Abc));
  EXPECT_EQ(0, CheckFilePartMd5(file, 200000, 1, ""));  // no digest matches nothing
  EXPECT_EQ(0, CheckFilePartMd5(file, 5, 0, nullptr));
  CloseHandle(file);
  EXPECT_EQ("", GetFilePartMd5(INVALID_HANDLE_VALUE, 0, 1));
  EXPECT_EQ("", GetFilePartMd5(nullptr, 0, 1));
}

TEST(FileSignature, TrustAndSignerOfTheSignedTestPrograms) {
  struct Case {
    const wchar_t* kind;
    int trusted;
    int byMaker;
  } cases[] = {
      {L"unsigned", 0, 0},
      {L"maker", 1, 1},
      {L"maker-case", 1, 1},  // the signer's name in other letter case
      {L"near", 1, 0},        // the signer's name without its last character
      {L"other", 1, 0},
      {L"tampered", 0, 0},    // the maker's signature, but not over these bytes
  };
  for (const Case& c : cases) {
    std::wstring path = harbex_test::SignedProgramPath(c.kind);
    HeldPackage file(path);
    ASSERT_TRUE(file.held()) << "missing fixture " << path;
    EXPECT_EQ(c.trusted, VerifyFileTrust(file.handle(), path.c_str())) << c.kind;
    EXPECT_EQ(c.byMaker, IsFileSignedByMaker(file.handle(), path.c_str())) << c.kind;
  }
}

TEST(FileSignature, NoSignatureWithoutASignedFile) {
  ScopedTempDir dir;
  std::wstring text = dir.path() + L"setup.exe";
  ASSERT_TRUE(WriteFileBytes(text, "MZ not really a program"));
  const std::wstring missing = dir.path() + L"missing.exe";
  const std::wstring maker = harbex_test::SignedProgramPath(L"maker");
  HeldPackage textFile(text);
  HeldPackage missingFile(missing);
  HeldPackage makerFile(maker);
  ASSERT_TRUE(textFile.held());
  ASSERT_FALSE(missingFile.held());
  ASSERT_TRUE(makerFile.held());
  struct Case {
    HANDLE file;
    const wchar_t* path;
  } cases[] = {
      {textFile.handle(), text.c_str()},
      {missingFile.handle(), missing.c_str()},
      {nullptr, maker.c_str()},            // the path alone is not looked at
      {makerFile.handle(), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, VerifyFileTrust(c.file, c.path)) << (c.path ? c.path : L"no path");
    EXPECT_EQ(0, IsFileSignedByMaker(c.file, c.path)) << (c.path ? c.path : L"no path");
  }
  EXPECT_EQ(0, IsMakerCertificate(nullptr));
}

// The checks judge the open file: when another file has taken its path since it was opened, the verdict is still
// the opened file's.
TEST(FileSignature, ChecksJudgeTheOpenFileNotWhatItsPathNamesNow) {
  struct Case {
    const wchar_t* opened;
    const wchar_t* now;  // put under the path after the opening
    int verdict;
  } cases[] = {{L"maker", L"unsigned", 1}, {L"unsigned", L"maker", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    ScopedTempDir dir;
    const std::wstring path = dir.path() + L"kz_setup.exe";
    ASSERT_TRUE(CopyFileW(harbex_test::SignedProgramPath(c.opened).c_str(), path.c_str(), FALSE));
    // Opened so that the file can be moved away under the handle.
    ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    ASSERT_TRUE(MoveFileExW(path.c_str(), (dir.path() + L"moved.exe").c_str(), 0));
    ASSERT_TRUE(CopyFileW(harbex_test::SignedProgramPath(c.now).c_str(), path.c_str(), FALSE));
    EXPECT_EQ(c.verdict, VerifyFileTrust(file.get(), path.c_str()));
    EXPECT_EQ(c.verdict, IsFileSignedByMaker(file.get(), path.c_str()));
  }
}

TEST(FileSignature, MakerCertificateByItsSimpleDisplayName) {
  struct Case {
    const wchar_t* file;
    int result;
  } cases[] = {
      {L"maker.cer", 1}, {L"maker-case.cer", 1}, {L"near.cer", 0}, {L"other.cer", 0}, {L"test-root.cer", 0},
  };
  for (const Case& c : cases) {
    std::string der = harbex_test::ReadFileBytes(harbex_test::BuildDir() + L"signing\\" + c.file);
    ASSERT_FALSE(der.empty()) << "missing fixture " << c.file;
    PCCERT_CONTEXT certificate = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
    // IsMakerCertificate answers 0 for null, so a certificate that failed to load would satisfy
    // the rows that expect 0.
    ASSERT_NE(nullptr, certificate) << c.file;
    EXPECT_EQ(c.result, IsMakerCertificate(certificate)) << c.file;
    CertFreeCertificateContext(certificate);
  }
}

}  // namespace
