#include "platform/files/text_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/line_sink.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::ReadFile;
using testing::TempDir;

TEST(TextWriter, WritesBytesWithCrLf) {
  TempDir dir;
  TextWriter out = TextWriter::Create(dir / "out");
  out.Write(std::string_view("a\tb\0\xe9", 5));
  out.EndLine();
  std::string big(100000, 'q');
  out.Write(big);
  out.EndLine();
  out.Close();
  EXPECT_EQ(ReadFile(dir / "out"), std::string("a\tb\0\xe9\r\n", 7) + big + "\r\n");
}

// A sink that notes the size of every drain.
class DrainLog : public LineSink {
 public:
  std::string text;
  std::vector<std::size_t> drains;

 protected:
  void Drain(std::string_view bytes) override {
    text.append(bytes);
    drains.push_back(bytes.size());
  }
};

TEST(LineSink, DrainsWholePagesWhileLinesComeAndTheRestAtTheEnd) {
  DrainLog sink;
  std::string want;
  sink.Write("header\r\n");
  want += "header\r\n";
  for (int i = 0; want.size() < 3 * LineSink::kChunk + 12345; ++i) {
    // Lines of many lengths, claimed with room to spare as the converter does.
    std::string line(static_cast<std::size_t>(i * 37 % 700), static_cast<char>('a' + i % 26));
    char* to = sink.Claim(line.size() + 64);
    std::memcpy(to, line.data(), line.size());
    std::memset(to + line.size(), '#', 64);  // written past the line, then dropped
    sink.Commit(line.size());
    want += line;
    if (i % 50 == 0) {
      std::string big(LineSink::kChunk + 999, 'W');  // larger than the buffer
      sink.Write(big);
      want += big;
    }
  }
  sink.Flush();
  EXPECT_EQ(sink.text, want);
  ASSERT_GE(sink.drains.size(), 3u);
  // Every drain but the last ends on a page boundary of the file.
  for (std::size_t i = 0; i + 1 < sink.drains.size(); ++i) {
    EXPECT_EQ(sink.drains[i] % LineSink::kPage, 0u) << "drain " << i;
  }
}

}  // namespace
}  // namespace norvel
