// Operations on names alone: erase and rename, checked.
#pragma once

#include <string_view>

namespace norvel {

void EraseFile(std::string_view path);
// Replaces `to` in one step when it exists.
void RenameFile(std::string_view from, std::string_view to);

}  // namespace norvel
