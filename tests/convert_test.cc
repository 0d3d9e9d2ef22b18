#include "app/convert.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/files/file.h"
#include "platform/files/text_blocks.h"
#include "support/classify_path.h"
#include "support/draws.h"
#include "support/reference_convert.h"
#include "support/reference_lines.h"
#include "support/string_sink.h"

// The oracle of these tests is the conversion written out step by step
// (support/reference_lines.h reads the lines, support/reference_convert.h
// converts each): the one-pass code must give what it gives, byte for byte.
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

// The one-pass conversion against the oracle, the rules written out step by
// step, on records built from the archive's parts and on random bytes.
TEST(ConvertRecord, AgreesWithTheStepByStepRules) {
  testing::Draws next(2024);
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
    testing::ReferenceLines oracle = testing::ReferenceConvert(line);
    ASSERT_EQ(import.Text(), oracle.import + "\r\n") << record;
    ASSERT_EQ(index.Text(), oracle.index + "\r\n") << record;
  }
}

// A memory file holding `bytes`, read in blocks of `block` bytes.
TextBlocks Blocks(const std::string& bytes, std::size_t block) {
  int fd = ::memfd_create("index", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  return TextBlocks(File::FromDescriptor(fd, "index"), block);
}

struct Converted {
  std::size_t lines = 0;
  std::string import, index;
};

// The whole text through the block reader and the converter.
Converted ConvertText(const std::string& bytes, std::size_t block) {
  TextBlocks blocks = Blocks(bytes, block);
  TextConverter converter;
  StringSink import, index;
  Converted out;
  std::string_view run;
  while (blocks.Next(&run)) out.lines += converter.Convert(run, &import, &index);
  out.import = import.Text();
  out.index = index.Text();
  return out;
}

// The oracle: the same text read and converted line by line, step by step.
Converted Oracle(const std::string& bytes) {
  Converted out;
  for (const ShortString& line : testing::ReferenceReadLines(bytes)) {
    testing::ReferenceLines oracle = testing::ReferenceConvert(line);
    out.import += oracle.import + "\r\n";
    out.index += oracle.index + "\r\n";
    ++out.lines;
  }
  return out;
}

void ExpectSame(const std::string& bytes, std::size_t block) {
  Converted got = ConvertText(bytes, block);
  Converted want = Oracle(bytes);
  ASSERT_EQ(got.lines, want.lines) << "block " << block << ": " << bytes.substr(0, 40);
  ASSERT_EQ(got.import, want.import) << "block " << block << ": " << bytes.substr(0, 40);
  ASSERT_EQ(got.index, want.index) << "block " << block << ": " << bytes.substr(0, 40);
}

const std::size_t kBlocks[] = {1, 2, 3, 7, 64, 100, 255, 256, 257, 4096, TextBlocks::kBlockSize};

TEST(TextConverter, LineEndsCutsAndEndMarksAtEveryBlockSize) {
  const std::string record = "\"V\",\"<D>\",\"A.ZIP\",\"1\",5,\"B\",6,\"x\"";
  const std::string cases[] = {
      "",
      "a\r\nb\r\n",
      "a\nb\n",      // LF alone ends a line too
      "a\rb\r",      // and CR alone
      "a\r\n\r\nb",  // the last line needs no line end
      "a\n\rb",      // LF CR is two ends
      "a\x1a"
      "b\r\n",  // ^Z ends the text
      "a\r\n\x1a",
      "\x1a",
      "\r",
      std::string("n\0l\xff\r\n", 6),
      std::string(300, 'x') + "\r\nnext",
      std::string(70000, 'y') + "\nz",  // beyond one buffer
      std::string(300, 'x') + "\x1a" + "after",
      std::string(255, 'x') + "\r\n" + std::string(256, 'y') + "\r" + std::string(254, 'z'),
      record + "\r\n" + record + "\r\n" + record,
  };
  for (const std::string& bytes : cases) {
    for (std::size_t block : kBlocks) ExpectSame(bytes, block);
  }
}

// Records of the archive's shape and odd pieces, with every kind of line
// end, ^Z and overlong lines, read in blocks of many sizes: a line crosses
// the end of a block, CR LF is split between two, ^Z stands at a block
// edge. The output must be the oracle's.
TEST(TextConverter, AgreesWithTheStepByStepRulesAcrossBlockEdges) {
  testing::Draws next(1991);
  const std::string pieces[] = {
      "\"VOL1:\",\"<MSDOS.DIR>\",\"FILE.ZIP\",\"1\",12345,\"B\",910214,\"A description, of text\"",
      "\"V\",\"<D>\",\"GO.ZIP\",\"1\",8801,\"B\",900102,\"\"",
      ",\"",
      "\"",
      ">",
      " ",
      ",",
      "word",
      "\r\n",
      "\r\n",
      "\r",
      "\n",
      std::string(1, '\0'),
      "\xe9",
      std::string(120, 'w')};
  testing::ForEachClassifyPath([&](ClassifyPath) {
    for (int round = 0; round < 400; ++round) {
      std::string text;
      std::size_t length = next(3000);
      while (text.size() < length) text += pieces[next(sizeof pieces / sizeof *pieces)];
      if (next(8) == 0) text.insert(next(static_cast<std::uint32_t>(text.size()) + 1), "\x1a");
      std::size_t block = 1 + next(next(4) == 0 ? 600 : 40);
      ExpectSame(text, block);
      // A block that ends exactly on a CR whose LF opens the next one.
      std::size_t cr = text.find("\r\n");
      if (cr != std::string::npos) ExpectSame(text, cr + 1);
    }
  });
}

// Records whose head (name, directory, size, date) ends on either side of
// the 64th and the 128th character, and whose last comma-quote pair stands
// in the line's last group, the one before, or further back; a line with
// no ">" that is longer than 128 characters.
TEST(TextConverter, HeadsAndDescriptionsAcrossMaskWords) {
  std::string text;
  for (std::size_t pad = 0; pad < 150; ++pad) {
    for (std::size_t description : {0u, 1u, 30u, 63u, 64u, 65u, 130u, 200u}) {
      text += "\"" + std::string(pad, 'V') + "\",\"<D>\",\"NAME.ZIP\",\"1\",1234,\"B\",910214,\"" +
              std::string(description, 'd') + "\"\r\n";
    }
    text += std::string(pad, 'x') + " a, b,c d e f g h" + std::string(pad, '"') + "\r\n";
  }
  testing::ForEachClassifyPath([&](ClassifyPath) {
    for (std::size_t block : {std::size_t{61}, std::size_t{4096}, TextBlocks::kBlockSize}) {
      ExpectSame(text, block);
    }
  });
}

TEST(TextConverter, ABlockEndingOnCrLeavesItsLfToThatLine) {
  // "ab\r" fills the first block; the LF opening the next is no new line.
  for (const char* text : {"ab\r\ncd\r\n", "ab\r\n\r\ncd", "ab\r\n\x1a"}) {
    ExpectSame(text, 3);
  }
  EXPECT_EQ(ConvertText("ab\r\ncd\r\n", 3).lines, 2u);
}

}  // namespace
}  // namespace norvel
