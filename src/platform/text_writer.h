// A text file written through a line sink.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "platform/file.h"
#include "platform/line_sink.h"

namespace norvel {

// A text file written through the sink's buffer; lines end with CR LF.
// Room on disk is set aside a few MiB ahead of the writes: the file
// system then maps each page written to blocks it already holds, instead
// of booking a delayed allocation for every page, which costs more than
// copying the bytes. Close gives back what was not used.
class TextWriter : public LineSink {
 public:
  static constexpr off_t kReserveAhead = 4 << 20;

  static TextWriter Create(std::string_view path);
  explicit TextWriter(File file) : file_(std::move(file)) {}
  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&&) = delete;
  // A writer left without Close (a break, a failure) still gives back the
  // room it set aside.
  ~TextWriter() override;

  void Close();

 protected:
  void Drain(std::string_view bytes) override;

 private:
  File file_;
  off_t written_ = 0;
  off_t reserved_ = 0;       // room set aside up to here; 0 while none was
  bool may_reserve_ = true;  // false once the file system declined
  bool asked_ = false;       // room was asked for: a refusal may have kept some
};

// Gives back the room that open writers set aside beyond their files' ends.
// Async-signal-safe: for the handlers of terminating signals.
void TrimReservedRoom();

}  // namespace norvel
