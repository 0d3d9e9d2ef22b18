// A text file read in large blocks and handed out as batches of whole lines,
// so that each line can be converted where it lies in the buffer. A line
// ends at CR, LF or CR LF; code 26 (^Z) ends the text. Only the first 255
// characters of a line count. Here that rule keeps the buffer bounded: a
// line still unended when a batch is handed out is kept cut to 255, and
// the rest of it is dropped as it is read, up to its line end. A longer
// line that lies whole in one read is handed out whole: the conversion
// classifies all of its bytes, as it does every byte, and converts only
// the first 255. Which room keeps which line rule: doc/converter.md.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/files/file.h"
#include "strings/short_string.h"

namespace norvel {

class TextBlocks {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  // Readable room before and after every batch handed out, for loads of a
  // fixed width that pass its edges.
  static constexpr std::size_t kFrontRoom = 64;
  static constexpr std::size_t kBackRoom = 512;

  explicit TextBlocks(File file, std::size_t block_size = kBlockSize);

  // Called before each read of an input that may keep the program waiting
  // (a pipe, a terminal), never for a plain file.
  void BeforeWait(std::function<void()> hook) { before_wait_ = std::move(hook); }
  // Whether more of the input can be read within `ms` milliseconds (or a
  // signal came meanwhile: false).
  bool InputWithin(int ms);

  // The next batch of lines, each ending with its line end, except that
  // the last line of the text may have none. False once the text has ended.
  bool Next(std::string_view* lines);
  void Close() { file_.Close(); }

 private:
  char* data() { return buffer_.get() + kFrontRoom; }
  std::size_t ReadMore();  // appends after what is kept; 0 at the end

  File file_;
  std::size_t block_size_;
  std::unique_ptr<char[]> buffer_;
  std::function<void()> before_wait_;
  bool may_wait_;
  std::size_t kept_ = 0;                     // the start of an unended line, at the front
  std::size_t tail_from_ = 0, tail_to_ = 0;  // that start, behind the last batch handed out
  bool dropping_ = false;                    // the kept line is long enough: its rest is skipped
  bool skip_lf_ = false;  // the last batch ended with CR: an LF next belongs to it
  bool at_end_ = false;   // no more reads: end of file or ^Z
  bool done_ = false;
};

}  // namespace norvel
