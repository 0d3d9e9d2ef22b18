// Any bytes as an index file: read line by line and converted, with the
// properties every input must keep.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/convert.h"
#include "platform/files.h"
#include "support/reference_convert.h"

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
  int fd = ::memfd_create("index", 0);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  ::lseek(fd, 0, SEEK_SET);
  norvel::TextReader reader(norvel::File::Adopt(fd, "index"));
  Lines import, index;
  std::vector<norvel::testing::ReferenceLines> expected;
  std::size_t read = 0;
  while (!reader.AtEnd()) {
    norvel::ShortString line = reader.ReadLine();
    Check(line.view().find_first_of("\r\n") == std::string_view::npos);
    Check(line.view().find('\x1a') == std::string_view::npos);
    norvel::ConvertRecord(line, &import, &index);
    expected.push_back(norvel::testing::ReferenceConvert(line));
    ++read;
  }
  reader.Close();
  // One line in each output for every line read. (A CR or LF inside a
  // line would show here as one line too many.)
  std::vector<std::string> import_lines = import.Split();
  std::vector<std::string> index_lines = index.Split();
  Check(import_lines.size() == read && index_lines.size() == read);
  for (std::size_t i = 0; i < read; ++i) {
    const std::string& a = import_lines[i];
    const std::string& b = index_lines[i];
    // Exactly the lines the step-by-step rules give.
    Check(a == expected[i].import && b == expected[i].index);
    // The name column is 13 characters; then at most one line's worth.
    Check(a.size() >= 13 && a.size() <= 13 + 255);
    Check(b.size() <= 255 + 2 + 255 + 8 + 255);
    // The index line starts with the name the import line starts with,
    // lower-cased, as far as the import column shows it.
    std::string name = a.substr(0, 13);
    std::size_t tab = b.find('\t');
    Check(tab != std::string::npos);
    std::string low = b.substr(0, tab < 13 ? tab : 13);
    for (std::size_t k = 0; k < low.size(); ++k) {
      char c = name[k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      Check(low[k] == c || name[k] == '\t');
    }
  }
  return 0;
}
