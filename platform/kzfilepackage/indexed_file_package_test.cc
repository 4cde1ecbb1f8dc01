// KzFilePackage.dll, loaded and called the way the UI package reader does it, over packages that
// scripts/make-filepackage built at build time, damaged copies of them and a seeded random-damage loop. Entry
// bytes are received in buffers that end at an inaccessible page, so a write past them crashes the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/kzfilepackage/kzfilepackage.h"
#include "tests/guarded_memory.h"
#include "tests/test_support.h"
#include "tests/test_tree.h"

namespace {

using harbex_test::GuardedMemory;

// Ends in a backslash, so callers add a file name directly.
std::wstring DataDir() { return harbex_test::BuildDir() + L"testdata\\filepackage\\"; }

struct KzFilePackage {
  HMODULE module = nullptr;
  CreateKzFilePackageFunction create = nullptr;
  DeleteKzFilePackageFunction destroy = nullptr;
};

// The DLL is loaded on the first call and stays loaded for the rest of the process. When the DLL
// or an export is missing, the pointers stay null, and SetUp reports that before a test can call
// through them.
const KzFilePackage& Library() {
  static const KzFilePackage library = [] {
    KzFilePackage l;
    l.module = LoadLibraryW((harbex_test::BinDir() + L"KzFilePackage.dll").c_str());
    if (l.module != nullptr) {
      l.create = reinterpret_cast<CreateKzFilePackageFunction>(GetProcAddress(l.module, "CreateKzFilePackage"));
      l.destroy = reinterpret_cast<DeleteKzFilePackageFunction>(GetProcAddress(l.module, "DeleteKzFilePackage"));
    }
    return l;
  }();
  return library;
}

// Holds one package for a scope and gives it back to the DLL that made it. A refused package is
// held as null, so tests check get() first; the destructor passes null on as well, which
// DeleteKzFilePackage allows.
class Package {
 public:
  explicit Package(const std::wstring& path) : package_(Library().create(path.c_str())) {}
  ~Package() { Library().destroy(package_); }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  FilePackage* get() const { return package_; }

 private:
  FilePackage* package_;
};

// Hands out a separate guarded block of exactly n bytes for every append.
class GuardedSink final : public ult::dst_buf<unsigned char> {
 public:
  unsigned char* append(size_t n) override {
    if (n == 0) return nullptr;
    // Each block has its own allocation, so pointers handed out earlier stay valid when the vector
    // of blocks grows.
    blocks_.push_back(std::make_unique<GuardedMemory>(n));
    return blocks_.back()->data();
  }
  size_t appends() const { return blocks_.size(); }
  std::string bytes() const {
    std::string all;
    for (const auto& block : blocks_) all += block->bytes();
    return all;
  }

 private:
  std::vector<std::unique_ptr<GuardedMemory>> blocks_;
};

// Plays a destination that cannot grow, to reach the path on which Read finds the entry but gets
// no room for it.
class RefusingSink final : public ult::dst_buf<unsigned char> {
 public:
  unsigned char* append(size_t) override { return nullptr; }
};

// Reads path into *out through a guarded sink; false when Read answers false.
bool ReadEntry(FilePackage* package, const std::wstring& path, std::string* out) {
  // The sink is new for each call, so the appends counted below belong to this read alone. When
  // the read fails, *out keeps what it held before.
  GuardedSink sink;
  if (!package->Read(path.c_str(), sink)) return false;
  // At most one rather than exactly one, because an empty entry makes no append at all.
  EXPECT_LE(sink.appends(), 1u) << "one append of the entry's size";
  *out = sink.bytes();
  return true;
}

// The assertions sit in SetUp because a fatal failure there keeps the test body from running, and
// the body would call through the null function pointers.
class FilePackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, Library().create) << "KzFilePackage.dll or CreateKzFilePackage missing";
    ASSERT_NE(nullptr, Library().destroy);
  }
};

TEST_F(FilePackageTest, ReadsEveryEntryOfABuiltPackage) {
  Package package(DataDir() + L"package.kzfp");
  ASSERT_NE(nullptr, package.get());
  const std::vector<std::wstring> names = harbex_test::ReadTreeManifest(DataDir());
  ASSERT_FALSE(names.empty());
  for (const std::wstring& name : names) {
    SCOPED_TRACE(name.c_str());
    // A value that no read has produced: an empty entry must replace it with an empty string, so a
    // read that answers true without giving a result is noticed.
    std::string data = "untouched";
    ASSERT_TRUE(ReadEntry(package.get(), name, &data));
    EXPECT_EQ(harbex_test::ReadTreeFile(DataDir(), name), data);
  }
}

TEST_F(FilePackageTest, ReadsThroughTheBundlesVectorSink) {
  Package package(DataDir() + L"package.kzfp");
  ASSERT_NE(nullptr, package.get());
  // The vector starts with one byte so that the comparison below also proves that the entry is
  // added behind existing content and does not overwrite it.
  std::vector<unsigned char> bytes = {'x'};
  ult::variable_length_array_dst sink(bytes);
  EXPECT_EQ(nullptr, sink.append(0));
  ASSERT_TRUE(package.get()->Read(L"readme.txt", sink));
  EXPECT_EQ("xtop level entry\n", std::string(bytes.begin(), bytes.end()));

  // An empty entry is there and gives nothing; a sink without room fails the read.
  bytes.clear();
  EXPECT_TRUE(package.get()->Read(L"insui/empty.txt", sink));
  EXPECT_TRUE(bytes.empty());
  RefusingSink refusing;
  EXPECT_FALSE(package.get()->Read(L"readme.txt", refusing));
}

TEST_F(FilePackageTest, FindsOnlyExactPaths) {
  Package package(DataDir() + L"package.kzfp");
  ASSERT_NE(nullptr, package.get());
  // The paths miss in different ways: an unknown name, other letter case, a backslash, a leading
  // slash, a ".." segment that is not resolved, a folder, an empty path and an unpaired surrogate
  // that has no UTF-8 form. In each case the sink must stay empty, because the lookup comes before
  // the append.
  for (const wchar_t* path : {L"insui/missing.png", L"INSUI/install.htm", L"insui\\install.htm", L"/readme.txt",
                              L"insui/../readme.txt", L"insui", L"", L"readme.txt\xD800"}) {
    std::vector<unsigned char> bytes;
    ult::variable_length_array_dst sink(bytes);
    EXPECT_FALSE(package.get()->Read(path, sink)) << path;
    EXPECT_TRUE(bytes.empty()) << path;
  }
  std::vector<unsigned char> bytes;
  ult::variable_length_array_dst sink(bytes);
  EXPECT_FALSE(package.get()->Read(nullptr, sink));
}

TEST_F(FilePackageTest, OpeningAndClosing) {
  EXPECT_EQ(nullptr, Library().create(nullptr));
  EXPECT_EQ(nullptr, Library().create((DataDir() + L"no-such-package.kzfp").c_str()));
  EXPECT_EQ(nullptr, Library().create(DataDir().c_str())) << "a folder";
  Library().destroy(nullptr);

  // While the package is open, others may read the file but not change it under its index.
  const std::wstring path = DataDir() + L"small.kzfp";
  Package package(path);
  ASSERT_NE(nullptr, package.get());
  // This open shares both reading and writing, so it does not itself conflict with the package's
  // read handle. What refuses it is the package's own share mode, which allows other readers only.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, reader);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

// Writes the low 16 bits of v, low byte first, over two bytes that must already exist; the string
// does not grow.
void PutU16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void PutU32(std::string& s, size_t at, uint32_t v) {
  PutU16(s, at, v & 0xFFFF);
  PutU16(s, at + 2, v >> 16);
}
uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Starts at the highest byte and shifts downwards. The cast to unsigned char keeps a byte of
  // 0x80 or more from being sign-extended over the bits already gathered.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Where the records of small.kzfp ("a.txt", "b.bin", "dir/c.htm", "dir/d.css", in that order) start.
std::vector<size_t> Records(const std::string& package) {
  std::vector<size_t> records;
  for (size_t at = 16, i = 0; i < U32(package, 8); ++i) {
    records.push_back(at);
    // The name length has only 16 bits, so the two name bytes read along with it are masked off.
    // With names of 5, 5, 9 and 9 bytes the records start at 16, 35, 54 and 77, and the index ends
    // at 100.
    at += 14 + (U32(package, at + 12) & 0xFFFF);
  }
  return records;
}

// One way to break a package: damage edits a copy of the good file in place, records holds the
// record offsets of the undamaged file, and opens tells whether the result should still be
// accepted.
struct DamageCase {
  const char* what;
  std::function<void(std::string& package, const std::vector<size_t>& records)> damage;
  bool opens;
};

TEST_F(FilePackageTest, DamagedPackagesAreRefused) {
  const std::string good = harbex_test::ReadFileBytes(DataDir() + L"small.kzfp");
  ASSERT_FALSE(good.empty());
  using RecordList = std::vector<size_t>;
  // Replacement names have the length of the name they overwrite, so the later records stay in
  // place and only the intended rule is broken. The count of 5 gets past the first bound, since an
  // index of 84 bytes could hold 84 / 15 = 5 minimal records, and fails when the fifth record
  // finds no bytes left. The count of 3 fails at the end, with the fourth record unread.
  const DamageCase cases[] = {
      {"empty file", [](std::string& p, const RecordList&) { p.clear(); }, false},
      {"cut inside the header", [](std::string& p, const RecordList&) { p.resize(10); }, false},
      {"cut inside the index", [](std::string& p, const RecordList& r) { p.resize(r[2] + 3); }, false},
      {"cut inside the last entry", [](std::string& p, const RecordList&) { p.resize(p.size() - 1); }, false},
      {"wrong magic", [](std::string& p, const RecordList&) { p[0] = 'X'; }, false},
      {"unknown version", [](std::string& p, const RecordList&) { PutU32(p, 4, 2); }, false},
      {"more entries than records", [](std::string& p, const RecordList&) { PutU32(p, 8, 5); }, false},
      {"fewer entries than records", [](std::string& p, const RecordList&) { PutU32(p, 8, 3); }, false},
      {"count no index could hold", [](std::string& p, const RecordList&) { PutU32(p, 8, 0xFFFFFFFF); }, false},
      {"index size past the file", [](std::string& p, const RecordList&) { PutU32(p, 12, 0x7FFFFFFF); }, false},
      {"index size cut", [](std::string& p, const RecordList&) { PutU32(p, 12, U32(p, 12) - 1); }, false},
      {"name length past the index", [](std::string& p, const RecordList& r) { PutU16(p, r[3] + 12, 0xFFFF); }, false},
      {"empty name", [](std::string& p, const RecordList& r) { PutU16(p, r[0] + 12, 0); }, false},
      {"data inside the index", [](std::string& p, const RecordList& r) { PutU32(p, r[1], 16); }, false},
      {"data past the file", [](std::string& p, const RecordList& r) { PutU32(p, r[1] + 4, 0xFFFFFFFF); }, false},
      {"offset past the file", [](std::string& p, const RecordList& r) { PutU32(p, r[1], 0xFFFFFF00); }, false},
      {"duplicate name", [](std::string& p, const RecordList& r) { p.replace(r[1] + 14, 5, "a.txt"); }, false},
      {"name leaving its folder", [](std::string& p, const RecordList& r) { p.replace(r[2] + 14, 9, "../cc.htm"); },
       false},
      {"name with a dot segment", [](std::string& p, const RecordList& r) { p.replace(r[2] + 14, 9, "dir/./c.h"); },
       false},
      {"name with a backslash", [](std::string& p, const RecordList& r) { p[r[2] + 17] = '\\'; }, false},
      {"name with a NUL", [](std::string& p, const RecordList& r) { p[r[2] + 17] = '\0'; }, false},
      {"name that is not UTF-8", [](std::string& p, const RecordList& r) { p[r[0] + 14] = '\xFF'; }, false},
      {"absolute name", [](std::string& p, const RecordList& r) { p.replace(r[2] + 14, 9, "/dir/c.ht"); }, false},
  };
  // Declared before the packages, so it is destroyed after them, when their file handles are
  // closed.
  harbex_test::ScopedTempDir temp;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string package = good;
    // The offsets come from the good bytes, because a damaged count or name length would mislead
    // the walk over the records.
    c.damage(package, Records(good));
    const std::wstring path = temp.path() + L"damaged.kzfp";
    ASSERT_TRUE(harbex_test::WriteFileBytes(path, package));
    // Goes out of scope with each round, which closes the file; the next round could not write to
    // the same path while it was open.
    Package opened(path);
    EXPECT_EQ(c.opens, opened.get() != nullptr);
  }

  // Changed bytes of one entry fail that entry only.
  std::string package = good;
  package[U32(good, Records(good)[0])] ^= 0x20;
  // The flipped bit lies in the first data byte of a.txt, found through the offset in its record.
  // The index is untouched, so the package opens and only the CRC-32 can tell the difference.
  const std::wstring path = temp.path() + L"changed.kzfp";
  ASSERT_TRUE(harbex_test::WriteFileBytes(path, package));
  Package opened(path);
  ASSERT_NE(nullptr, opened.get());
  std::string data;
  EXPECT_FALSE(ReadEntry(opened.get(), L"a.txt", &data));
  EXPECT_TRUE(ReadEntry(opened.get(), L"b.bin", &data));
}

// Seeded, so every run damages the same way; a successful read must give exactly the original bytes.
TEST_F(FilePackageTest, RandomDamageGivesTheOriginalOrAFailure) {
  const std::string good = harbex_test::ReadFileBytes(DataDir() + L"small.kzfp");
  ASSERT_FALSE(good.empty());
  const wchar_t* names[] = {L"a.txt", L"b.bin", L"dir/c.htm", L"dir/d.css"};
  std::string originals[4];
  {
    // The originals are read through the DLL from the undamaged file.
    Package package(DataDir() + L"small.kzfp");
    ASSERT_NE(nullptr, package.get());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ReadEntry(package.get(), names[i], &originals[i]));
  }

  harbex_test::ScopedTempDir temp;
  const std::wstring path = temp.path() + L"random.kzfp";
  // The standard fixes the sequence of mt19937 for a given seed, so a failing round number can be
  // reproduced.
  std::mt19937 random(20240606);
  for (int round = 0; round < 600; ++round) {
    std::string package = good;
    // About one round in ten cuts the file to a length from 0 to one byte less than it had; the
    // others make one to three small edits, which may hit the same place twice.
    if (random() % 10 == 0) {
      package.resize(random() % package.size());
    } else {
      for (unsigned n = 1 + random() % 3; n > 0; --n) {
        // Stops one short of the last byte so that at + 1 is still inside the string for the
        // two-byte case below.
        size_t at = random() % (package.size() - 1);
        switch (random() % 3) {
          case 0: package[at] = static_cast<char>(random()); break;
          case 1: package[at] ^= static_cast<char>(1 << (random() % 8)); break;
          default: package[at] = package[at + 1] = '\xFF'; break;
        }
      }
    }
    ASSERT_TRUE(harbex_test::WriteFileBytes(path, package));
    Package opened(path);
    // Refusing the package is a correct outcome, and so is a failed read below, for instance when
    // the damage changed a name. Only a read that answers true with other bytes is an error.
    if (opened.get() == nullptr) continue;
    for (int i = 0; i < 4; ++i) {
      std::string data;
      if (ReadEntry(opened.get(), names[i], &data)) {
        ASSERT_EQ(originals[i], data) << "round " << round;
      }
    }
  }
}

}  // namespace
