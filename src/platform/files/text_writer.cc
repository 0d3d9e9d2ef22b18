/*
 * Hands the line sink's text to a file, counting bytes as they go.
 */
#include "platform/files/text_writer.h"

namespace norvel {

TextWriter TextWriter::Create(std::string_view path) { return TextWriter(File::Create(path)); }

void TextWriter::Drain(std::string_view bytes) {
  file_.WriteAll(bytes.data(), bytes.size());
  written_ += static_cast<off_t>(bytes.size());
}

void TextWriter::Close() {
  // Buffered text must go out before the file closes.
  Flush();
  file_.Close();
}

}  // namespace norvel
