#include "platform/files/file_names.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace norvel {
namespace {

// One rule for the folder of a name, for "/x" above all.
TEST(FolderOf, OneRuleForEveryName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* prefix;
  };
  for (const Case& c : {Case{"x", ".", ""}, Case{"/x", "/", "/"}, Case{"a/x", "a", "a/"},
                        Case{"/a/b/x", "/a/b", "/a/b/"}, Case{"./x", ".", "./"}}) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FolderPrefixOf(c.path), c.prefix) << c.path;
  }
}

}  // namespace
}  // namespace norvel
