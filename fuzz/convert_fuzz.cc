// Any bytes as an index file: read in blocks and converted where the lines
// lie, against the rules applied line by line.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/convert.h"
#include "platform/files/file.h"
#include "platform/files/line_sink.h"
#include "platform/files/text_blocks.h"
#include "strings/byte_masks.h"
#include "strings/short_string.h"
#include "support/reference_convert.h"
#include "support/reference_lines.h"

namespace {

class Lines : public norvel::LineSink {
 public:
  // The lines written so far; every one must end with CR LF.
  std::vector<std::string> Split() {
    Flush();
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text_.size()) {
      std::size_t end = text_.find("\r\n", at);
      if (end == std::string::npos) std::abort();
      lines.push_back(text_.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

 protected:
  void Drain(std::string_view bytes) override { text_.append(bytes); }

 private:
  std::string text_;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the read block's size, so that lines cross block
  // edges, CR LF is split and ^Z stands at an edge; the rest is the file.
  if (size == 0) return 0;
  std::size_t block = 1 + data[0] % 67;
  // It also picks the way the byte masks are made, among those this
  // machine has: each is held to the same rules.
  norvel::UseClassifyPath(static_cast<norvel::ClassifyPath>(data[0] / 67 % 3));
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  int fd = ::memfd_create("index", 0);
  if (fd < 0) return 0;
  if (!bytes.empty() &&
      ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    return 0;
  }
  ::lseek(fd, 0, SEEK_SET);
  norvel::TextBlocks blocks(norvel::File::FromDescriptor(fd, "index"), block);
  norvel::TextConverter converter;
  Lines import, index;
  std::size_t read = 0;
  std::string_view run;
  while (blocks.Next(&run)) read += converter.Convert(run, &import, &index);
  blocks.Close();
  std::vector<norvel::testing::ReferenceLines> expected;
  for (const norvel::ShortString& line : norvel::testing::ReferenceReadLines(bytes)) {
    expected.push_back(norvel::testing::ReferenceConvert(line));
  }
  // One line in each output for every line of the text. (A CR or LF inside
  // a line would show here as one line too many.)
  std::vector<std::string> import_lines = import.Split();
  std::vector<std::string> index_lines = index.Split();
  Check(read == expected.size());
  Check(import_lines.size() == read && index_lines.size() == read);
  for (std::size_t i = 0; i < read; ++i) {
    const std::string& a = import_lines[i];
    const std::string& b = index_lines[i];
    // Exactly the lines the step-by-step rules give.
    Check(a == expected[i].import && b == expected[i].index);
    // The name column is 13 characters; then at most one line's worth.
    Check(a.size() >= 13 && a.size() <= 13 + 255);
    Check(b.size() <= 255 + 2 + 255 + 8 + 255);
  }
  return 0;
}
