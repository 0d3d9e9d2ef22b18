// Any bytes as an index file: read line by line and converted, with the
// properties every input must keep.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/convert.h"
#include "platform/files.h"

namespace {

class Lines : public norvel::LineSink {
 public:
  void Write(std::string_view text) override { current_.append(text); }
  using LineSink::Write;
  void EndLine() override {
    lines.push_back(current_);
    current_.clear();
  }
  std::vector<std::string> lines;

 private:
  std::string current_;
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
  std::size_t read = 0;
  while (!reader.AtEnd()) {
    norvel::ShortString line = reader.ReadLine();
    Check(line.view().find_first_of("\r\n") == std::string_view::npos);
    Check(line.view().find('\x1a') == std::string_view::npos);
    norvel::ConvertRecord(line, &import, &index);
    ++read;
  }
  reader.Close();
  // One line in each output for every line read.
  Check(import.lines.size() == read && index.lines.size() == read);
  for (std::size_t i = 0; i < read; ++i) {
    const std::string& a = import.lines[i];
    const std::string& b = index.lines[i];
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
