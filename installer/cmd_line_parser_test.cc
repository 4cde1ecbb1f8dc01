/*
 * Runs the parser over a table of command lines. A ParseCase holds one text, the case flag and
 * several lookups; the parameterised test builds a new parser for the case and checks HasKey and
 * GetVal for each lookup. A separate test covers calling Parse again on a parser that already
 * holds switches.
 */
#include "installer/cmd_line_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// value is null where present is false, and must be set where present is true, because the test
// builds a string from it.
struct Lookup {
  const wchar_t* name;
  bool present;
  const wchar_t* value;  // expected value when present
};

// One text can be asked for several names, so a case also states which names must not appear, for
// example pieces of a path.
struct ParseCase {
  const wchar_t* text;
  bool caseSensitive;
  std::vector<Lookup> lookups;
};

class CmdLineParserTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CmdLineParserTest, SwitchesAndValues) {
  const ParseCase& c = GetParam();
  CCmdLineParser parser(c.text, c.caseSensitive);
  for (const Lookup& lookup : c.lookups) {
    // A marker no case expects as a value: if GetVal wrote to it for a missing switch, the last
    // comparison would fail.
    std::wstring value = L"untouched";
    // HasKey and GetVal must give the same answer, since both rest on the same lookup.
    EXPECT_EQ(parser.HasKey(lookup.name), lookup.present) << lookup.name;
    EXPECT_EQ(parser.GetVal(lookup.name, value), lookup.present) << lookup.name;
    // Only the chosen side of the conditional is evaluated, so the null value of an absent switch
    // is never turned into a string.
    EXPECT_EQ(value, lookup.present ? std::wstring(lookup.value) : L"untouched") << lookup.name;
  }
}

// The rows go from plain switches to edge cases. In "/a=b=c" the name ends at the first separator,
// so the value is "b=c". In "/KZPATH=A /kzpath=B" both names fold to one key and A stays. The last
// row passes null and expects an empty parser.
INSTANTIATE_TEST_SUITE_P(
    Table, CmdLineParserTest,
    ::testing::Values(
        ParseCase{L"/S", false, {{L"S", true, L""}, {L"s", true, L""}, {L"", false, nullptr}}},
        ParseCase{L"-s", false, {{L"S", true, L""}}},
        ParseCase{L"/S:1", false, {{L"S", true, L"1"}}},
        ParseCase{L"/S /KzPath=\"C:\\Program Files\\Browser\\\"",
                  false,
                  {{L"S", true, L""}, {L"KzPath", true, L"C:\\Program Files\\Browser\\"}, {L"c", false, nullptr}}},
        // The value ends at the space; the rest holds no mark.
        ParseCase{L"/KzPath=C:\\Program Files\\Browser",
                  false,
                  {{L"kzpath", true, L"C:\\Program"}, {L"Files\\Browser", false, nullptr}}},
        ParseCase{L"/KzPath=\"D:\\Apps", false, {{L"KzPath", true, L"D:\\Apps"}}},
        ParseCase{L"/KzPath=", false, {{L"KzPath", true, L""}}},
        ParseCase{L"/KzPath:D:\\Apps", false, {{L"KzPath", true, L"D:\\Apps"}}},
        ParseCase{L"/a=b=c", false, {{L"a", true, L"b=c"}}},
        ParseCase{L"/KZPATH=A /kzpath=B", false, {{L"KzPath", true, L"A"}}},
        // Empty names are never stored.
        ParseCase{L"/:value", false, {{L"", false, nullptr}, {L"value", false, nullptr}}},
        ParseCase{L"/ x", false, {{L"", false, nullptr}, {L"x", false, nullptr}}},
        // A trailing mark is ignored; a mark inside a word starts a switch.
        ParseCase{L"/S /", false, {{L"S", true, L""}, {L"", false, nullptr}}},
        ParseCase{L"-", false, {{L"", false, nullptr}}},
        ParseCase{L"setup-x /y", false, {{L"x", true, L""}, {L"y", true, L""}}},
        // A separator as the last character leaves the name with an empty value.
        ParseCase{L"/a /b:", false, {{L"a", true, L""}, {L"b", true, L""}}},
        // A quoted value followed by further switches.
        ParseCase{L"/p=\"x y\" -q=1 /r", false, {{L"p", true, L"x y"}, {L"q", true, L"1"}, {L"r", true, L""}}},
        // Only A to Z are folded.
        ParseCase{L"/\u00C9t\u00C9=1", false, {{L"\u00C9t\u00C9", true, L"1"}, {L"\u00E9t\u00E9", false, nullptr}}},
        ParseCase{L"/KzPath=A", true, {{L"KzPath", true, L"A"}, {L"kzpath", false, nullptr}}},
        ParseCase{L"", false, {{L"S", false, nullptr}}},
        ParseCase{nullptr, false, {{L"S", false, nullptr}, {L"", false, nullptr}}}));

// Null must leave the stored switches alone, while a real text discards them: after "/b" the
// earlier a is gone and does not mix with the new switches.
TEST(CmdLineParser, ParseReplacesAndNullKeeps) {
  CCmdLineParser parser(L"/a=1", false);
  parser.Parse(nullptr);
  EXPECT_TRUE(parser.HasKey(L"a"));
  parser.Parse(L"/b");
  EXPECT_FALSE(parser.HasKey(L"a"));
  EXPECT_TRUE(parser.HasKey(L"b"));
}

}  // namespace
