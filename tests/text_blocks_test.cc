#include "platform/text_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/convert.h"
#include "support/classify_path.h"
#include "support/reference_convert.h"
#include "support/reference_lines.h"
#include "support/string_sink.h"

namespace norvel {
namespace {

using testing::StringSink;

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

// The same text read and converted line by line by doc/formats.md.
Converted Expected(const std::string& bytes) {
  Converted out;
  for (const ShortString& line : testing::ReferenceReadLines(bytes)) {
    testing::ReferenceLines expected = testing::ReferenceConvert(line);
    out.import += expected.import + "\r\n";
    out.index += expected.index + "\r\n";
    ++out.lines;
  }
  return out;
}

void ExpectSame(const std::string& bytes, std::size_t block) {
  Converted got = ConvertText(bytes, block);
  Converted want = Expected(bytes);
  ASSERT_EQ(got.lines, want.lines) << "block " << block << ": " << bytes.substr(0, 40);
  ASSERT_EQ(got.import, want.import) << "block " << block << ": " << bytes.substr(0, 40);
  ASSERT_EQ(got.index, want.index) << "block " << block << ": " << bytes.substr(0, 40);
}

const std::size_t kBlocks[] = {1, 2, 3, 7, 64, 100, 255, 256, 257, 4096, TextBlocks::kBlockSize};

// The reading rules with the lines they give, written out: the step-by-step
// reader that the block reader is compared with is pinned to these.
TEST(ReferenceReadLines, LineEndsCutsAndEndMarks) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},          // LF alone ends a line too
      {"a\rb\r", {"a", "b"}},          // and CR alone
      {"a\r\n\r\nb", {"a", "", "b"}},  // the last line needs no line end
      {"a\n\rb", {"a", "", "b"}},      // LF CR is two ends
      {"a\x1a"
       "b\r\n",
       {"a"}},  // ^Z ends the text
      {"a\r\n\x1a", {"a"}},
      {"\x1a", {}},
      {std::string("n\0l\xff\r\n", 6), {std::string("n\0l\xff", 4)}},
      {std::string(300, 'x') + "\r\nnext", {std::string(255, 'x'), "next"}},
      {std::string(70000, 'y') + "\nz", {std::string(255, 'y'), "z"}},  // beyond one buffer
  };
  for (const auto& c : cases) {
    Lines got;
    for (const ShortString& line : testing::ReferenceReadLines(c.bytes)) got.push_back(line.str());
    EXPECT_EQ(got, c.lines) << c.bytes.substr(0, 20);
  }
}

TEST(TextBlocks, LineEndsCutsAndEndMarksAtEveryBlockSize) {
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
// edge. The output must be what doc/formats.md gives line by line.
TEST(TextBlocks, AgreesWithTheStepByStepRulesAcrossBlockEdges) {
  std::uint32_t seed = 1991;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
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
TEST(TextBlocks, HeadsAndDescriptionsAcrossMaskWords) {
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

TEST(TextBlocks, ABlockEndingOnCrLeavesItsLfToThatLine) {
  // "ab\r" fills the first block; the LF opening the next is no new line.
  for (const char* text : {"ab\r\ncd\r\n", "ab\r\n\r\ncd", "ab\r\n\x1a"}) {
    ExpectSame(text, 3);
  }
  EXPECT_EQ(ConvertText("ab\r\ncd\r\n", 3).lines, 2u);
}

}  // namespace
}  // namespace norvel
