// The zip reader of Vuzivez.dll, loaded and called the way the UI package reader does it: real archives made by
// Python's zipfile and Info-ZIP at build time, damaged copies of them, and a seeded random-damage loop. Input
// and output buffers end at an inaccessible page, so any read or write past them crashes the test.
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/vuzivez/kzzip.h"
#include "tests/guarded_memory.h"
#include "tests/test_support.h"
#include "tests/test_tree.h"

namespace {

using harbex_test::GuardedMemory;

// Ends in a backslash, so a file name can be appended directly.
std::wstring DataDir() { return harbex_test::BuildDir() + L"testdata\\zip\\"; }
std::string ReadData(const std::wstring& name) { return harbex_test::ReadFileBytes(DataDir() + name); }

// Gives the expected bytes of an entry, read from the tree beside the archives by the same path
// that Find takes.
std::string SourceFile(const std::wstring& entry) { return harbex_test::ReadTreeFile(DataDir(), entry); }

// The pointers stay null until Library() fills them, and stay null if the module or an export is
// missing.
struct Vuzivez {
  HMODULE module = nullptr;
  CreateKzZipFunction create = nullptr;
  DeleteKzZipFunction destroy = nullptr;
};

// The static local loads the DLL on the first call and gives later calls the same pointers. No
// FreeLibrary matches the load, so the pointers stay usable until the process ends. A failed load
// is not reported here; SetUp turns the null pointers into a test failure.
const Vuzivez& Library() {
  static const Vuzivez library = [] {
    Vuzivez v;
    v.module = LoadLibraryW((harbex_test::BinDir() + L"Vuzivez.dll").c_str());
    if (v.module != nullptr) {
      v.create = reinterpret_cast<CreateKzZipFunction>(GetProcAddress(v.module, "CreateKzZip"));
      v.destroy = reinterpret_cast<DeleteKzZipFunction>(GetProcAddress(v.module, "DeleteKzZip"));
    }
    return v;
  }();
  return library;
}

// One reader over a read-only guarded copy of an archive.
class Reader {
 public:
  // With the export missing, reader_ stays null. valid() must then be checked before operator->,
  // Open or Read, which use the pointer unchecked.
  Reader() {
    if (Library().create != nullptr) Library().create(&reader_);
  }
  // Runs before archive_ is released, so the reader goes away while the bytes it points into still
  // exist. A null reader_ is fine here, as ExportsAndLifetime checks.
  ~Reader() {
    if (Library().destroy != nullptr) Library().destroy(&reader_);
  }
  // A copy would hold the same ZipReader and destroy it a second time.
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reaches the interface directly, for tests that pass null pointers, odd sizes or bad indexes
  // that the wrappers below would not.
  ZipReader* operator->() const { return reader_; }
  bool valid() const { return reader_ != nullptr; }

  // The reader works on archive_ in place, so the copy has to live as long as the reader uses it.
  // On a second Open the assignment frees the former copy before the reader hears of the new one,
  // so the reader's Open must not look at its old bytes.
  int Open(const std::string& bytes) {
    archive_ = std::make_unique<GuardedMemory>(bytes, true);
    return reader_->Open(archive_->data(), static_cast<unsigned>(bytes.size()));
  }

  // Asks the size, then extracts into a guarded buffer of exactly that size; answers the first failure.
  int ExtractIndex(int index, std::string* out) {
    // A null buffer asks for the size only. Many damaged entries are already refused at this call,
    // before memory is allocated for a false size.
    unsigned size = 0;
    int result = reader_->Extract(index, nullptr, &size, 0);
    if (result != KZZIP_OK) return result;
    // Exactly the announced size, so one byte written too many hits the inaccessible page.
    GuardedMemory buffer(size);
    if (buffer.data() == nullptr) {
      ADD_FAILURE() << "no memory for an entry of " << size << " bytes";
      return KZZIP_OUT_OF_MEMORY;
    }
    // Kept apart from size, so the length reported after extraction can be compared with the one
    // announced before it.
    unsigned written = size;
    result = reader_->Extract(index, buffer.data(), &written, 0);
    if (result != KZZIP_OK) return result;
    EXPECT_EQ(size, written);
    *out = buffer.bytes();
    return KZZIP_OK;
  }

  // Find must set the index to -1 when it fails. Starting at -2, which is neither that answer nor
  // a valid index, shows that Find really wrote it.
  int Read(const std::wstring& path, std::string* out) {
    int index = -2;
    int result = reader_->Find(path.c_str(), &index);
    if (result != KZZIP_OK) {
      EXPECT_EQ(-1, index);
      return result;
    }
    return ExtractIndex(index, out);
  }

 private:
  ZipReader* reader_ = nullptr;
  std::unique_ptr<GuardedMemory> archive_;
};

// Each test gets a new fixture and so a new reader_. It is built before SetUp runs, which is why
// the Reader constructor has to cope with a missing export. A failed ASSERT in SetUp keeps the
// test body from running with a null reader.
class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, Library().create) << "Vuzivez.dll or CreateKzZip missing";
    ASSERT_NE(nullptr, Library().destroy);
    ASSERT_TRUE(reader_.valid());
  }
  Reader reader_;
};

TEST_F(ZipReaderTest, ExportsAndLifetime) {
  // The DLL must export zlib's uncompress next to its own two functions.
  EXPECT_NE(nullptr, GetProcAddress(Library().module, "uncompress"));
  EXPECT_EQ(KZZIP_INVALID_ARGUMENT, Library().create(nullptr));
  ZipReader* reader = nullptr;
  ASSERT_EQ(KZZIP_OK, Library().create(&reader));
  ASSERT_NE(nullptr, reader);
  // Destroying also clears the caller's pointer, which makes the second call below harmless. A
  // null address is accepted as well.
  Library().destroy(&reader);
  EXPECT_EQ(nullptr, reader);
  Library().destroy(&reader);
  Library().destroy(nullptr);
}

TEST_F(ZipReaderTest, ReadsEveryEntryOfRealArchives) {
  const std::vector<std::wstring> names = harbex_test::ReadTreeManifest(DataDir());
  ASSERT_FALSE(names.empty());
  for (const wchar_t* archive : {L"deflated.zip", L"stored.zip", L"streamed.zip", L"comment.zip", L"infozip.zip"}) {
    SCOPED_TRACE(archive);
    std::string zip = ReadData(archive);
    if (zip.empty() && std::wstring(archive) == L"infozip.zip") continue;  // made only where zip is installed
    // A new reader for each archive, so no entry can be found through an archive opened earlier.
    Reader reader;
    ASSERT_EQ(KZZIP_OK, reader.Open(zip));
    for (const std::wstring& name : names) {
      SCOPED_TRACE(name.c_str());
      std::string data = "untouched";
      if (SourceFile(name).empty()) {
        // An empty entry: found, size 0, and extracting it into no room works.
        int index = -1;
        // Starts at a value other than 0, so the check below passes only if Extract wrote the
        // size.
        unsigned size = 7;
        ASSERT_EQ(KZZIP_OK, reader->Find(name.c_str(), &index));
        ASSERT_EQ(KZZIP_OK, reader->Extract(index, nullptr, &size, 0));
        EXPECT_EQ(0u, size);
        continue;
      }
      ASSERT_EQ(KZZIP_OK, reader.Read(name, &data));
      EXPECT_EQ(SourceFile(name), data);
    }
  }
}

// Find compares whole paths as stored: it does not fold case, turn backslashes into slashes, trim
// spaces or resolve "..". A folder is found only with its closing slash, so "insui" fails while
// "insui/images/" succeeds.
TEST_F(ZipReaderTest, FindsOnlyExactPaths) {
  ASSERT_EQ(KZZIP_OK, reader_.Open(ReadData(L"deflated.zip")));
  for (const wchar_t* path : {L"insui/missing.png", L"INSUI/install.htm", L"insui", L"/insui/install.htm",
                              L"insui\\install.htm", L"insui/install.htm ", L"", L"insui/css/../install.htm"}) {
    SCOPED_TRACE(path);
    int index = 5;
    EXPECT_EQ(KZZIP_NOT_FOUND, reader_->Find(path, &index));
    EXPECT_EQ(-1, index);
  }
  int index = 5;
  EXPECT_EQ(KZZIP_NOT_FOUND, reader_->Find(nullptr, &index));
  EXPECT_EQ(-1, index);
  // A missing index pointer is a wrong call, while a null path just names nothing and gives
  // KZZIP_NOT_FOUND.
  EXPECT_EQ(KZZIP_INVALID_ARGUMENT, reader_->Find(L"insui/install.htm", nullptr));
  // A lone surrogate has no UTF-8 form, so it names nothing.
  EXPECT_EQ(KZZIP_NOT_FOUND, reader_->Find(L"insui/\xD800.txt", &index));
  // Folder entries are there, with nothing in them.
  unsigned size = 9;
  ASSERT_EQ(KZZIP_OK, reader_->Find(L"insui/images/", &index));
  EXPECT_EQ(KZZIP_OK, reader_->Extract(index, nullptr, &size, 0));
  EXPECT_EQ(0u, size);
}

TEST_F(ZipReaderTest, ExtractHonoursTheBufferSize) {
  ASSERT_EQ(KZZIP_OK, reader_.Open(ReadData(L"deflated.zip")));
  const std::string expected = SourceFile(L"insui/css/big.css");
  int index = -1;
  ASSERT_EQ(KZZIP_OK, reader_->Find(L"insui/css/big.css", &index));

  // One byte less than the entry needs, with the inaccessible page right behind it.
  GuardedMemory small(expected.size() - 1);
  unsigned size = static_cast<unsigned>(small.size());
  // The refusal still reports the full size, so a caller can allocate that much and call again.
  EXPECT_EQ(KZZIP_BUFFER_TOO_SMALL, reader_->Extract(index, small.data(), &size, 0));
  EXPECT_EQ(expected.size(), size);

  // With 100 bytes to spare, size must come back as the entry's length and not the buffer's; only
  // that many bytes are compared.
  GuardedMemory large(expected.size() + 100);
  size = static_cast<unsigned>(large.size());
  ASSERT_EQ(KZZIP_OK, reader_->Extract(index, large.data(), &size, 0));
  EXPECT_EQ(expected.size(), size);
  EXPECT_EQ(expected, large.bytes().substr(0, size));

  EXPECT_EQ(KZZIP_INVALID_ARGUMENT, reader_->Extract(index, large.data(), nullptr, 0));
  // An index outside the entry list is refused even when only the size is asked for.
  for (int bad : {-1, 1000}) EXPECT_EQ(KZZIP_INVALID_ARGUMENT, reader_->Extract(bad, nullptr, &size, 0));
}

TEST_F(ZipReaderTest, OpenReplacesTheArchiveAndFailsCleanly) {
  unsigned size = 0;
  EXPECT_EQ(KZZIP_INVALID_ARGUMENT, reader_->Extract(0, nullptr, &size, 0)) << "nothing open yet";
  ASSERT_EQ(KZZIP_OK, reader_.Open(ReadData(L"small.zip")));
  std::string data;
  EXPECT_EQ(KZZIP_OK, reader_.Read(L"a.txt", &data));

  // The same reader opens a second archive: a.txt from the first must be gone and readme.txt from
  // the second must be there.
  ASSERT_EQ(KZZIP_OK, reader_.Open(ReadData(L"deflated.zip")));
  EXPECT_EQ(KZZIP_NOT_FOUND, reader_.Read(L"a.txt", &data));
  EXPECT_EQ(KZZIP_OK, reader_.Read(L"readme.txt", &data));

  // A failed open leaves nothing behind from the archive before it.
  EXPECT_EQ(KZZIP_DAMAGED, reader_.Open("this is not a zip archive at all"));
  EXPECT_EQ(KZZIP_NOT_FOUND, reader_.Read(L"readme.txt", &data));
  EXPECT_EQ(KZZIP_INVALID_ARGUMENT, reader_->Extract(0, nullptr, &size, 0));
  // A null pointer is a wrong argument whatever the size, while zero bytes of archive, as in the
  // next line, count as damaged.
  EXPECT_EQ(KZZIP_INVALID_ARGUMENT, reader_->Open(nullptr, 100));
  EXPECT_EQ(KZZIP_DAMAGED, reader_.Open(""));

  // An archive without entries is valid: it opens, and each lookup gives KZZIP_NOT_FOUND.
  ASSERT_EQ(KZZIP_OK, reader_.Open(ReadData(L"empty.zip")));
  EXPECT_EQ(KZZIP_NOT_FOUND, reader_.Read(L"readme.txt", &data));
}

// The view is read-only, so a reader that wrote to the archive bytes, even for a moment, would
// crash here.
TEST_F(ZipReaderTest, WorksOnAReadOnlyFileMapping) {
  HANDLE file = CreateFileW((DataDir() + L"deflated.zip").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(nullptr, mapping);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(nullptr, view);
  // The length comes from the file, because a view is mapped in whole pages and the zero bytes
  // after the end of the file are not part of the archive.
  EXPECT_EQ(KZZIP_OK, reader_->Open(view, GetFileSize(file, nullptr)));
  int index = -1;
  unsigned size = 0;
  ASSERT_EQ(KZZIP_OK, reader_->Find(L"insui/install.htm", &index));
  ASSERT_EQ(KZZIP_OK, reader_->Extract(index, nullptr, &size, 0));
  std::string data(size, '\0');
  ASSERT_EQ(KZZIP_OK, reader_->Extract(index, &data[0], &size, 0));
  EXPECT_EQ(SourceFile(L"insui/install.htm"), data);
  // reader_ is destroyed only after the test body, when the view is gone. Destroying a reader must
  // therefore not touch the archive bytes, and nothing may be read through it after this line.
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
}

TEST_F(ZipReaderTest, NamesThatLeaveTheirFolderAreNeverOffered) {
  ASSERT_EQ(KZZIP_OK, reader_.Open(ReadData(L"unsafe.zip")));
  std::string data;
  for (const wchar_t* path : {L"../evil.txt", L"/abs.txt", L"a/../../b.txt", L"ok/.."})
    EXPECT_EQ(KZZIP_NOT_FOUND, reader_.Read(path, &data)) << path;
  ASSERT_EQ(KZZIP_OK, reader_.Read(L"ok.txt", &data));
  EXPECT_EQ("payload\n", data);
  // Nor by index: the one harmless entry is the only one.
  unsigned size = 0;
  EXPECT_EQ(KZZIP_INVALID_ARGUMENT, reader_->Extract(1, nullptr, &size, 0));
}

// Offsets of the records of a well-formed archive, for damaging them on purpose.
struct Layout {
  // Offset of the end record, the point that the directory offset and entry counts are reached
  // from.
  size_t end = 0;
  size_t directory = 0;
  std::map<std::string, size_t> central;  // entry path (UTF-8) to its central record
};

// Reads a little-endian number: bytes 34 12 (hex) give 0x1234. The casts matter where char is
// signed, since a byte of FF would otherwise become -1 and set all the higher bits. The offset is
// not checked, so both bytes must lie inside the string.
unsigned U16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | static_cast<uint32_t>(U16(s, at + 2)) << 16; }
// Writes the low 16 bits, low byte first, and drops the rest: 0x12345 is stored as 45 23.
void PutU16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void PutU32(std::string& s, size_t at, uint32_t v) {
  PutU16(s, at, v & 0xFFFF);
  PutU16(s, at + 2, v >> 16);
}

// Works only on an undamaged archive, as no offset or signature is checked. The search runs from
// the back, since the end record comes last. The explicit length 4 takes just the signature bytes.
Layout Parse(const std::string& zip) {
  Layout layout;
  layout.end = zip.rfind(std::string("PK\x05\x06", 4));
  layout.directory = U32(zip, layout.end + 16);
  for (size_t p = layout.directory, i = 0; i < U16(zip, layout.end + 10); ++i) {
    layout.central[zip.substr(p + 46, U16(zip, p + 28))] = p;
    // A central record is 46 fixed bytes followed by name, extra field and comment, whose lengths
    // stand at 28, 30 and 32. A 10-byte name with a 24-byte extra field and no comment moves p on
    // by 80.
    p += 46 + U16(zip, p + 28) + U16(zip, p + 30) + U16(zip, p + 32);
  }
  return layout;
}

size_t LocalHeader(const std::string& zip, size_t central) { return U32(zip, central + 42); }
// Takes the name and extra lengths from the local header, not the central record, because the
// extra field may differ in length between the two. The data starts after 30 fixed bytes and both
// fields.
size_t EntryData(const std::string& zip, size_t central) {
  size_t local = LocalHeader(zip, central);
  return local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
}

// A case that must fail at opening leaves out the last two members, so entry is null and nothing
// is read. The layout passed to damage describes the archive before the change.
struct DamageCase {
  const char* what;
  const wchar_t* archive;
  std::function<void(std::string& zip, const Layout& layout)> damage;
  int openResult;
  const char* entry;  // read after a successful open
  int entryResult;
};

// Damage to the end record or directory must stop Open. Damage that concerns one entry must let
// Open succeed and show only when that entry is read, leaving its neighbours usable.
TEST_F(ZipReaderTest, DamagedArchivesFailWithoutStrayAccess) {
  const char* page = "insui/install.htm";
  const char* css = "insui/css/big.css";
  const char* image = "insui/images/a.png";
  // Near-equal values separate the checks. All bits set in a 32-bit field is the Zip64 marker and
  // gives KZZIP_UNSUPPORTED, while a size of 0xFFFFFF00 is an ordinary number that the data cannot
  // reach and gives KZZIP_DAMAGED. Cutting to l.end + 21 leaves the 22-byte end record one byte
  // short.
  const DamageCase cases[] = {
      {"cut before the end record", L"deflated.zip",
       [](std::string& z, const Layout& l) { z.resize(l.end + 21); }, KZZIP_DAMAGED},
      {"cut in the middle", L"deflated.zip", [](std::string& z, const Layout&) { z.resize(z.size() / 2); },
       KZZIP_DAMAGED},
      {"cut to 21 bytes", L"deflated.zip", [](std::string& z, const Layout&) { z.resize(21); }, KZZIP_DAMAGED},
      {"directory offset past the end record", L"deflated.zip",
       [](std::string& z, const Layout& l) { PutU32(z, l.end + 16, static_cast<uint32_t>(l.end)); },
       KZZIP_DAMAGED},
      {"directory size past the end record", L"deflated.zip",
       [](std::string& z, const Layout& l) { PutU32(z, l.end + 12, 0x7FFFFFFF); }, KZZIP_DAMAGED},
      {"more entries than records", L"deflated.zip",
       [](std::string& z, const Layout& l) {
         // Both counts, for this disk and in total, go up together. They still agree, so the
         // failure has to come from the missing record and not from a mismatch between them.
         PutU16(z, l.end + 8, U16(z, l.end + 8) + 1);
         PutU16(z, l.end + 10, U16(z, l.end + 10) + 1);
       },
       KZZIP_DAMAGED},
      {"name length runs past the directory", L"deflated.zip",
       [](std::string& z, const Layout& l) { PutU16(z, l.central.rbegin()->second + 28, 0xFFFF); }, KZZIP_DAMAGED},
      {"central signature broken", L"deflated.zip", [](std::string& z, const Layout& l) { z[l.directory] ^= 1; },
       KZZIP_DAMAGED},
      {"several disks", L"deflated.zip", [](std::string& z, const Layout& l) { PutU16(z, l.end + 4, 1); },
       KZZIP_UNSUPPORTED},
      {"Zip64 directory", L"deflated.zip", [](std::string& z, const Layout& l) { PutU32(z, l.end + 16, ~0u); },
       KZZIP_UNSUPPORTED},
      {"local header offset past the file", L"deflated.zip",
       [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(page) + 42, static_cast<uint32_t>(z.size())); },
       KZZIP_OK, page, KZZIP_DAMAGED},
      {"local header overlaps the end of the file", L"deflated.zip",
       [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(page) + 42, static_cast<uint32_t>(z.size() - 10)); },
       KZZIP_OK, page, KZZIP_DAMAGED},
      {"local signature broken", L"deflated.zip",
       [=](std::string& z, const Layout& l) { z[LocalHeader(z, l.central.at(page))] ^= 0x7F; }, KZZIP_OK, page,
       KZZIP_DAMAGED},
      {"local name length runs past the file", L"deflated.zip",
       [=](std::string& z, const Layout& l) { PutU16(z, LocalHeader(z, l.central.at(page)) + 26, 0xFFFF); },
       KZZIP_OK, page, KZZIP_DAMAGED},
      {"packed size past the file", L"deflated.zip",
       [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(css) + 20, 0x7FFFFFFF); }, KZZIP_OK, css,
       KZZIP_DAMAGED},
      {"inflates beyond its stated size", L"deflated.zip",
       [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(css) + 24, 1000); }, KZZIP_OK, css,
       KZZIP_DAMAGED},
      {"inflates short of its stated size", L"deflated.zip",
       [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(css) + 24, U32(z, l.central.at(css) + 24) + 1); },
       KZZIP_OK, css, KZZIP_DAMAGED},
      {"stated size no deflate stream can reach", L"deflated.zip",
       [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(page) + 24, 0xFFFFFF00); }, KZZIP_OK, page,
       KZZIP_DAMAGED},
      {"deflate stream cut short", L"deflated.zip",
       [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(css) + 20, U32(z, l.central.at(css) + 20) / 2); },
       KZZIP_OK, css, KZZIP_DAMAGED},
      {"deflate stream garbled", L"deflated.zip",
       [=](std::string& z, const Layout& l) {
         size_t data = EntryData(z, l.central.at(css));
         // A fixed pattern keeps the damage the same in every run; for i = 100 the product 3700 is
         // cut to the byte 0x74.
         for (size_t i = 100; i < 140; ++i) z[data + i] = static_cast<char>(i * 37);
       },
       KZZIP_OK, css, KZZIP_DAMAGED},
      {"CRC does not match", L"deflated.zip", [=](std::string& z, const Layout& l) { z[l.central.at(page) + 16] ^= 1; },
       KZZIP_OK, page, KZZIP_DAMAGED},
      {"encrypted", L"deflated.zip", [=](std::string& z, const Layout& l) { z[l.central.at(page) + 8] |= 1; },
       KZZIP_OK, page, KZZIP_UNSUPPORTED},
      {"unknown method", L"deflated.zip", [=](std::string& z, const Layout& l) { PutU16(z, l.central.at(page) + 10, 12); },
       KZZIP_OK, page, KZZIP_UNSUPPORTED},
      {"Zip64 entry", L"deflated.zip", [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(page) + 24, ~0u); },
       KZZIP_OK, page, KZZIP_UNSUPPORTED},
      {"stored sizes disagree", L"stored.zip",
       [=](std::string& z, const Layout& l) { PutU32(z, l.central.at(image) + 24, U32(z, l.central.at(image) + 24) - 1); },
       KZZIP_OK, image, KZZIP_DAMAGED},
      {"stored data changed", L"stored.zip",
       [=](std::string& z, const Layout& l) { z[EntryData(z, l.central.at(image)) + 2500] ^= 0x20; }, KZZIP_OK,
       image, KZZIP_DAMAGED},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string zip = ReadData(c.archive);
    // Parse needs a real archive: without an end record its offsets would point outside the
    // string.
    ASSERT_FALSE(zip.empty());
    c.damage(zip, Parse(zip));
    Reader reader;
    ASSERT_EQ(c.openResult, reader.Open(zip));
    if (c.entry == nullptr) continue;
    std::string data;
    EXPECT_EQ(c.entryResult, reader.Read(harbex_test::WideFromUtf8(c.entry), &data));
    // The rest of the archive still reads.
    EXPECT_EQ(KZZIP_OK, reader.Read(L"readme.txt", &data));
  }
}

TEST_F(ZipReaderTest, ZerosThatLieAboutTheirSize) {
  std::string zip = ReadData(L"bomb.zip");
  ASSERT_FALSE(zip.empty());
  std::string data;
  ASSERT_EQ(KZZIP_OK, reader_.Open(zip));
  ASSERT_EQ(KZZIP_OK, reader_.Read(L"zeros.bin", &data));
  EXPECT_EQ(std::string(8 << 20, '\0'), data);

  // The CRC is made to match each lie, so only the size checks stand between the lie and a "success".
  const size_t central = Parse(zip).central.at("zeros.bin");
  // The true size is 8 << 20, or 8388608 bytes. The lies are far too small, one byte short, one
  // byte over and close to 4 GB.
  for (uint32_t lie : {4096u, (8u << 20) - 1, (8u << 20) + 1, 0xFFFFFF00u}) {
    SCOPED_TRACE(lie);
    std::string damaged = zip;
    PutU32(damaged, central + 24, lie);
    // The three smaller lies get a matching CRC. The last is left out, as its CRC would need a
    // string of almost 4 GB.
    if (lie < (16u << 20)) {
      const std::string zeros(lie, '\0');
      PutU32(damaged, central + 16,
             crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size())));
    }
    Reader reader;
    ASSERT_EQ(KZZIP_OK, reader.Open(damaged));
    EXPECT_EQ(KZZIP_DAMAGED, reader.Read(L"zeros.bin", &data));
  }
}

// Seeded, so every run damages the same way; a successful read must give exactly the original bytes.
TEST_F(ZipReaderTest, RandomDamageGivesTheOriginalOrAFailure) {
  const std::string good = ReadData(L"small.zip");
  ASSERT_FALSE(good.empty());
  std::map<std::wstring, std::string> originals;
  ASSERT_EQ(KZZIP_OK, reader_.Open(good));
  for (const wchar_t* name : {L"a.txt", L"b.bin", L"dir/c.htm", L"dir/d.css"})
    ASSERT_EQ(KZZIP_OK, reader_.Read(name, &originals[name]));

  // The standard fixes the output of mt19937 for a given seed. Plain remainders are used below
  // because the library's distributions may differ between implementations.
  std::mt19937 random(20240605);
  for (int round = 0; round < 3000; ++round) {
    std::string zip = good;
    // About one round in ten cuts the archive, to anything from 0 bytes to one less than its full
    // length.
    if (random() % 10 == 0) {
      zip.resize(random() % zip.size());
    } else {
      for (unsigned n = 1 + random() % 3; n > 0; --n) {
        // Stays at or below size - 2, so that at + 1 in the last case is still inside the archive.
        size_t at = random() % (zip.size() - 1);
        switch (random() % 3) {
          case 0: zip[at] = static_cast<char>(random()); break;
          case 1: zip[at] ^= static_cast<char>(1 << (random() % 8)); break;
          // Two FF bytes can turn a length or count into 65535, which single changes rarely do.
          default: zip[at] = zip[at + 1] = '\xFF'; break;
        }
      }
    }
    Reader reader;
    // The result is ignored because either outcome is allowed; after a failed open the reads below
    // must simply fail.
    reader.Open(zip);
    std::string data;
    for (const auto& original : originals) {
      if (reader.Read(original.first, &data) == KZZIP_OK) {
        ASSERT_EQ(original.second, data) << "round " << round;
      }
    }
    // Goes by index to reach entries whose damaged names Find no longer matches, and also tries an
    // index below the range. The contents are not compared; stray access and a size that changes
    // between the two Extract calls are what can fail here.
    for (int index = -1; index < 6; ++index) reader.ExtractIndex(index, &data);
  }
}

}  // namespace
