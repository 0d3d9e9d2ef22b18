// A text file written through a line sink.
#pragma once

#include <sys/types.h>

#include <string_view>
#include <utility>

#include "platform/files/file.h"
#include "platform/files/line_sink.h"

namespace norvel {

// A text file written through the sink's buffer; lines end with CR LF.
class TextWriter : public LineSink {
 public:
  static TextWriter Create(std::string_view path);
  explicit TextWriter(File file) : file_(std::move(file)) {}
  TextWriter(TextWriter&&) = default;
  TextWriter& operator=(TextWriter&&) = delete;

  void Close();
  // The bytes handed to the file so far.
  off_t written() const { return written_; }

 protected:
  void Drain(std::string_view bytes) override;

 private:
  File file_;
  off_t written_ = 0;
};

}  // namespace norvel
