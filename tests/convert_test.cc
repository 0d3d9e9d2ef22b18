#include "app/convert.h"

#include <gtest/gtest.h>

#include <string>

#include "support/string_sink.h"

namespace norvel {
namespace {

using testing::StringSink;

std::string Tabs(int n) { return std::string(static_cast<std::size_t>(n), '\t'); }
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct Lines {
  std::string import, index;
};

Lines Convert(const std::string& record) {
  StringSink import, index;
  ConvertRecord(ShortString(record), &import, &index);
  return {import.Text(), index.Text()};
}

TEST(ConvertRecord, RecordsToImportAndIndexLines) {
  struct Case {
    const char* what;
    std::string record, import, index;
  } cases[] = {
      {"worked example",
       "\"VOL1:\",\"<TEXTUTIL>\",\"WRAPTX12.ZIP\",\"1\",23456,\"B\",910214,"
       "\"Word-wrap text files to any width\"",
       "WRAPTX12.ZIP Word-wrap text files to any width",
       "wraptx12.zip\t  23456 910214 Word-wrap text files to any width\t\t\t<TEXTUTIL>"},
      {"short name: two tabs",
       "\"VOL1:\",\"<MSDOS.MENU>\",\"GO.ZIP\",\"1\",8801,\"B\",900102,\"A menu system for DOS\"",
       "GO.ZIP       A menu system for DOS",
       "go.zip\t\t   8801 900102 A menu system for DOS" + Tabs(5) + "<MSDOS.MENU>"},
      {"seven characters: two tabs", "\"V\",\"<D>\",\"ABC.ZIP\",\"1\",1,\"B\",2,\"x\"",
       "ABC.ZIP      x", "abc.zip\t\t      1 2      x" + Tabs(7) + "<D>"},
      {"eight characters: one tab", "\"V\",\"<D>\",\"ABCD.ZIP\",\"1\",1,\"B\",2,\"x\"",
       "ABCD.ZIP     x", "abcd.zip\t      1 2      x" + Tabs(7) + "<D>"},
      {"name over 13 characters", "\"V\",\"<D>\",\"VERYLONGNAME12.ZIP\",\"1\",1,\"B\",2,\"desc\"",
       "VERYLONGNAME1desc", "verylongname12.zip\t      1 2      desc" + Tabs(7) + "<D>"},
      {"no \">\": three characters dropped", "abcdef\"x", "def" + Blanks(11),
       "def\t\t" + Blanks(16) + Tabs(7)},
      {"no quote after the name", ">abcNAME", "NAME" + Blanks(10),
       "name\t\t" + Blanks(16) + Tabs(7)},
      {"no comma-quote pair", "\"V\" \"<D>\" \"N.Z\" 1 5 B 6 \"d\"", "N.Z" + Blanks(11),
       "n.z\t\t      5 6      " + Blanks(1) + Tabs(7) + "<D>"},
      {"empty description", "\"V\",\"<D>\",\"A.ZIP\",\"1\",5,\"B\",6,\"\"", "A.ZIP        ",
       "a.zip\t\t      5 6      " + Tabs(8) + "<D>"},
      {"line ends with the pair", "\"V\",\"<D>\",\"A.ZIP\",\"1\",5,\"B\",6,\"", "A.ZIP        ",
       "a.zip\t\t      5 6      " + Tabs(8) + "<D>"},
      {"empty line", "", Blanks(14), "\t\t" + Blanks(16) + Tabs(7)},
      {"comma-quote pair inside the description",
       "\"V\",\"<D>\",\"B.ZIP\",\"1\",5,\"B\",6,\"Part one,\"part two\"", "B.ZIP        part two",
       "b.zip\t\t      5 6      part two" + Tabs(7) + "<D>"},
      {"commas stay in the description",
       "\"V\",\"<D>\",\"C.ZIP\",\"1\",5,\"B\",6,\"one, two, three\"",
       "C.ZIP        one, two, three", "c.zip\t\t      5 6      one, two, three" + Tabs(6) + "<D>"},
      {"long size and date words", "\"V\",\"<D>\",\"L.ZIP\",\"1\",123456789,\"B\",19910214X,\"d\"",
       "L.ZIP        d", "l.zip\t\t3456789 1991021d" + Tabs(7) + "<D>"},
      {"NUL and bytes above 127",
       "\"V\",\"<D\xe9>\",\"\xc9T\xe9.ZIP\",\"1\",5,\"B\",6,\"a" + std::string(1, '\0') + "b\xff\"",
       "\xc9T\xe9.ZIP      a" + std::string(1, '\0') + "b\xff",
       "\xc9t\xe9.zip\t\t      5 6      a" + std::string(1, '\0') + "b\xff" + Tabs(7) + "<D\xe9>"},
  };
  for (const auto& c : cases) {
    Lines got = Convert(c.record);
    EXPECT_EQ(got.import, c.import + "\r\n") << c.what;
    EXPECT_EQ(got.index, c.index + "\r\n") << c.what;
  }
}

TEST(ConvertRecord, TabsBeforeTheDirectoryByDescriptionLength) {
  struct Case {
    int description_length, tabs;
  } cases[] = {{0, 8},  {1, 7},  {33, 3}, {49, 1}, {50, 2}, {56, 2}, {57, 0}, {58, 1},
               {64, 1}, {65, 1}, {66, 0}, {72, 0}, {73, 1}, {80, 1}, {120, 1}};
  for (const auto& c : cases) {
    std::string description(static_cast<std::size_t>(c.description_length), 'd');
    Lines got =
        Convert("\"V\",\"<DIR>\",\"NAME.ZIP\",\"1\",12345,\"B\",910101,\"" + description + "\"");
    std::string expected = "name.zip\t  12345 910101 " + description + Tabs(c.tabs) + "<DIR>\r\n";
    EXPECT_EQ(got.index, expected) << c.description_length;
  }
}

TEST(ConvertRecord, OnlyEnabledOutputsAreWritten) {
  StringSink import, index;
  ConvertRecord(ShortString("\"V\",\"<D>\",\"A.ZIP\",\"1\",5,\"B\",6,\"x\""), &import, nullptr);
  ConvertRecord(ShortString("\"V\",\"<D>\",\"A.ZIP\",\"1\",5,\"B\",6,\"x\""), nullptr, &index);
  EXPECT_EQ(import.Text(), "A.ZIP        x\r\n");
  EXPECT_EQ(index.Text(), "a.zip\t\t      5 6      x" + Tabs(7) + "<D>\r\n");

  StringSink header;
  WriteIndexHeader(header);
  EXPECT_EQ(header.Text(), Blanks(30) +
                               "Simtel20 IBM Software\r\n\r\n"
                               "Name            Size    Date   Description / Directory\r\n"
                               "------------    ------- ------ " +
                               std::string(46, '-') + "\r\n");
}

}  // namespace
}  // namespace norvel

#include "support/reference_convert.h"

namespace norvel {
namespace {

// The one-pass conversion against the rules written out step by step, on
// records built from the archive's parts and on random bytes.
TEST(ConvertRecord, AgreesWithTheStepByStepRules) {
  std::uint32_t seed = 2024;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char* pieces[] = {
      "\"",         ",",      " ",   ">",  "<",    "VOL1:", "\"<MSDOS.DIR>\"", "NAME.ZIP", "A",
      "1234567890", "910214", ",\"", "\t", "\xe9", "Q",     "quite long text"};
  for (int round = 0; round < 20000; ++round) {
    std::string record;
    if (round % 4 == 0) {
      std::size_t n = next(300);
      for (std::size_t i = 0; i < n; ++i) record.push_back(static_cast<char>(next(256)));
    } else {
      while (record.size() < 40 + next(260)) record += pieces[next(sizeof pieces / sizeof *pieces)];
    }
    ShortString line(record);
    StringSink import, index;
    ConvertRecord(line, &import, &index);
    testing::ReferenceLines expected = testing::ReferenceConvert(line);
    ASSERT_EQ(import.Text(), expected.import + "\r\n") << record;
    ASSERT_EQ(index.Text(), expected.index + "\r\n") << record;
  }
}

}  // namespace
}  // namespace norvel
