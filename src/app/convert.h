// One index record into one line of each enabled output.
//
// The record: "VOL","<DIR>","NAME.EXT","x",size,"x",date,"description"
// The import line: the name in 13 columns, then the description.
// The index line: lower-case name, size (7, right), date (7, left),
// description, tabs up to the directory column, the directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/files/line_sink.h"
#include "strings/byte_masks.h"
#include "strings/short_string.h"

namespace norvel {

void WriteIndexHeader(LineSink& index);

// Either sink may be null when that output is not made.
void ConvertRecord(const ShortString& line, LineSink* import, LineSink* index);

// What a TextConverter keeps from batch to batch, so that a batch
// allocates nothing once the first has sized it.
struct ConvertBuffers {
  struct GroupPairs {
    std::uint64_t pairs;  // quotes right after a comma
    long long before;     // the last such quote in the groups before, -1 for none
  };
  std::vector<ByteMasks> masks;
  std::vector<GroupPairs> pairs;
  std::unique_ptr<std::uint32_t[]> ends;  // where the lines end
  std::size_t ends_capacity = 0;
};

// Converts a batch of lines as they lie in the buffer: lines end at CR, LF
// or CR LF, the last one may have no line end, and only the first 255
// characters of each count (doc/converter.md: which of these rules
// TextBlocks keeps and which this one). The batch must have kRoomBefore readable bytes
// before it and kRoomAfter after it (TextBlocks keeps that room). Returns
// the number of lines. While the byte masks are made with AVX2
// (ClassifyPathInUse), the conversion uses the bit-manipulation
// instructions too.
class TextConverter {
 public:
  static constexpr std::size_t kRoomBefore = 8;
  static constexpr std::size_t kRoomAfter = 64;

  std::size_t Convert(std::string_view lines, LineSink* import, LineSink* index);

 private:
  ConvertBuffers buffers_;
};

// Tabs before the directory for a details text of this length. Where the
// count would fall below zero, one tab keeps the directory apart from the
// description.
int TabCount(int detail_length);

}  // namespace norvel
