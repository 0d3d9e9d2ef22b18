#include "platform/files/text_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "strings/short_string.h"
#include "support/draws.h"
#include "support/reference_lines.h"

// The block reader's own job: batches that hold exactly the lines the
// oracle (support/reference_lines.h, the reading rules step by step) reads.
// The conversion of those batches is tested in convert_test.cc.
namespace norvel {
namespace {

using Lines = std::vector<std::string>;

// The lines of every batch of `bytes` read in blocks of `block` bytes, as
// the converter takes them: ended at CR, LF or CR LF, cut to 255.
Lines BatchLines(const std::string& bytes, std::size_t block) {
  int fd = ::memfd_create("index", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  TextBlocks blocks(File::FromDescriptor(fd, "index"), block);
  Lines lines;
  std::string_view batch;
  while (blocks.Next(&batch)) {
    while (!batch.empty()) {
      std::size_t end = batch.find_first_of("\r\n");
      std::string_view line = batch.substr(0, end);
      lines.emplace_back(line.substr(0, kLineMax));
      if (end == std::string_view::npos) break;
      end += batch.substr(end, 2) == "\r\n" ? 2u : 1u;
      batch.remove_prefix(end);
    }
  }
  return lines;
}

Lines OracleLines(const std::string& bytes) {
  Lines lines;
  for (const ShortString& line : testing::ReferenceReadLines(bytes)) lines.push_back(line.str());
  return lines;
}

// The reading rules with the lines they give, written out: the step-by-step
// reader that the block reader is compared with is pinned to these.
TEST(ReferenceReadLines, LineEndsCutsAndEndMarks) {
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

// Line ends of every kind, ^Z, NUL and overlong lines, in blocks of many
// sizes: a line crosses a block's end, CR LF is split between two blocks,
// ^Z stands at a block's edge.
TEST(TextBlocks, BatchesHoldTheOraclesLinesAtEveryBlockSize) {
  testing::Draws next(7);
  const std::string pieces[] = {
      "ab", "\r\n", "\r", "\n", std::string(1, '\0'), "\xe9", std::string(200, 'w')};
  std::vector<std::string> texts = {"\r", "ab\r\ncd\r\n", "ab\r\n\r\ncd", "ab\r\n\x1a",
                                    std::string(255, 'x') + "\r\n" + std::string(256, 'y') + "\r"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    std::size_t length = next(2000);
    while (text.size() < length) text += pieces[next(sizeof pieces / sizeof *pieces)];
    if (next(4) == 0) text.insert(next(static_cast<std::uint32_t>(text.size()) + 1), "\x1a");
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    Lines want = OracleLines(text);
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{255},
                              std::size_t{256}, std::size_t{4096}, TextBlocks::kBlockSize}) {
      ASSERT_EQ(BatchLines(text, block), want) << "block " << block << ": " << text.substr(0, 40);
    }
    // A block that ends exactly on a CR whose LF opens the next one.
    if (std::size_t cr = text.find("\r\n"); cr != std::string::npos) {
      ASSERT_EQ(BatchLines(text, cr + 1), want) << text.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace norvel
