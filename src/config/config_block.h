// The configuration block behind the executable's image: 150 bytes at the
// very end of the file, a marker, the stored settings text and an end byte.
//
//   offset 0      marker length, always 10
//   offset 1..10  marker text "PCkS SMODF"
//   offset 11..   n data bytes (the settings text: length byte, positions)
//   last byte     0x1A, written and never tested
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files/file.h"
#include "strings/short_string.h"

namespace norvel {

inline constexpr int kConfigDataSize = 138;  // the settings text as stored
// The whole block: marker, data and end byte.
inline constexpr int kConfigBlockSize = kConfigDataSize + 12;

// Copies the n data bytes into buffer; false when there is no block.
bool ReadConfigBlock(std::string_view exe_path, std::uint8_t* buffer, std::int16_t n);
// Adds a block; false (file untouched) when one is there already. With
// `own`, only while the name holds that file, from the read of the old
// bytes to the step that puts the new file in its place: false, and the
// file that has the name untouched, where another took it meanwhile.
bool AppendConfigBlock(std::string_view exe_path, const std::uint8_t* buffer, std::int16_t n,
                       const FileId* own = nullptr);
// Replaces the block, keeping the file's size; false when there is none.
// `own` as above.
bool RewriteConfigBlock(std::string_view exe_path, const std::uint8_t* buffer, std::int16_t n,
                        const FileId* own = nullptr);

}  // namespace norvel
