/*
 * Checks how an errno and the operation that met it become a run-time error number, and how an
 * IoFailure is worded for the user.
 */
#include "platform/base/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace norvel {
namespace {

TEST(IoErrors, MappingAndReport) {
  // The errno alone does not decide: EROFS gives 150 on a create but 101 on a sync. A read with
  // errno 0 still maps to 100.
  struct Case {
    int sys_errno;
    IoOp op;
    int number;
  } cases[] = {
      {ENOENT, IoOp::kOpen, 2},    {ENOTDIR, IoOp::kOpen, 3},  {EMFILE, IoOp::kOpen, 4},
      {ENFILE, IoOp::kCreate, 4},  {EACCES, IoOp::kCreate, 5}, {EPERM, IoOp::kErase, 5},
      {ETXTBSY, IoOp::kOpen, 5},   {EISDIR, IoOp::kCreate, 5}, {EXDEV, IoOp::kRename, 17},
      {EIO, IoOp::kRead, 100},     {0, IoOp::kRead, 100},      {ENOSPC, IoOp::kWrite, 101},
      {EDQUOT, IoOp::kWrite, 101}, {EFBIG, IoOp::kWrite, 101}, {EIO, IoOp::kWrite, 101},
      {EROFS, IoOp::kCreate, 150}, {EROFS, IoOp::kSync, 101},  {EIO, IoOp::kSync, 101},
  };
  for (const auto& c : cases) EXPECT_EQ(MapErrno(c.sys_errno, c.op), c.number) << c.sys_errno;

  // The report pads the number, 5 to 005; the plain line takes its reason from the errno.
  IoFailure failure{5, IoOp::kCreate, "OUT.TXT", EACCES};
  EXPECT_EQ(RuntimeErrorReport(failure), "Runtime error 005 at 0002:000D.");
  EXPECT_EQ(PlainErrorLine(failure), "norvel: cannot create 'OUT.TXT': Permission denied");
}

TEST(IoErrors, LinesNameTheUsersFiles) {
  IoFailure rename{17, IoOp::kRename, "IDX", EXDEV, "IN"};
  EXPECT_EQ(PlainErrorLine(rename),
            "norvel: cannot rename 'IDX' to 'IN': Invalid cross-device link");
}

}  // namespace
}  // namespace norvel
