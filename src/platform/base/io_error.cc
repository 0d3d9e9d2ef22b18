#include "platform/base/io_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace norvel {
namespace {

const char* Verb(IoOp op) {
  switch (op) {
    case IoOp::kOpen: return "open";
    case IoOp::kCreate: return "create";
    case IoOp::kRead: return "read";
    case IoOp::kWrite: return "write";
    case IoOp::kClose: return "close";
    case IoOp::kSeek: return "seek in";
    case IoOp::kSize: return "size";
    case IoOp::kErase: return "erase";
    case IoOp::kRename: return "rename";
    case IoOp::kSync: return "flush";
    case IoOp::kChmod: return "set the mode of";
    case IoOp::kChown: return "set the owner of";
    case IoOp::kReplace: return "replace";
    case IoOp::kAttributes: return "set the attributes of";
    case IoOp::kExchange: return "exchange";
    case IoOp::kExamine: return "examine";
    case IoOp::kLease: return "lease";
  }
  return "use";
}

}  // namespace

int MapErrno(int sys_errno, IoOp op) {
  // A write-back that failed is a failed write, also where the file
  // system has gone read-only over it (ext4 after a device error).
  if ((op == IoOp::kSync || op == IoOp::kClose) && sys_errno == EROFS) return 101;
  switch (sys_errno) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
    case EBUSY: return 5;
    case EXDEV: return 17;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    case EROFS: return 150;
    case ENXIO:
    case ENODEV: return 152;
    default: break;
  }
  // EIO ends here as 100 for a read, 101 for a write and 162 for a seek; another unlisted errno on
  // a seek gives 5.
  switch (op) {
    case IoOp::kRead: return 100;
    case IoOp::kWrite:
    case IoOp::kSync:
    case IoOp::kClose: return 101;
    default: return sys_errno == EIO ? 162 : 5;
  }
}

void IoErrorStop(IoOp op, std::string_view path, int sys_errno, std::string_view to) {
  // The names are copied into strings because the views may point at text that is gone once the
  // stack unwinds.
  throw IoFailure{MapErrno(sys_errno, op), op, std::string(path), sys_errno, std::string(to)};
}

std::string RuntimeErrorReport(const IoFailure& failure) {
  char text[64];
  // On Linux a rename (9) that fails with EXDEV (18) reads "Runtime error 017 at 0009:0012."
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", failure.number % 1000,
                static_cast<unsigned>(failure.op),
                static_cast<unsigned>(failure.sys_errno) & 0xFFFF);
  return text;
}

std::string PlainErrorLine(const IoFailure& failure) {
  std::string line = "norvel: cannot ";
  line += Verb(failure.op);
  line += " '";
  line += failure.path;
  if (!failure.to.empty()) {
    line += "' to '";
    line += failure.to;
  }
  line += "': ";
  // An errno of 0 means that no system error was given, so strerror would have no reason to name.
  line += failure.sys_errno != 0 ? std::strerror(failure.sys_errno) : "short transfer";
  return line;
}

namespace {
std::function<void()>& InterruptHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetInterruptHook(std::function<void()> hook) { InterruptHook() = std::move(hook); }

void CheckInterrupt() {
  // Calling an empty std::function throws, so the hook is tested first.
  if (InterruptHook()) InterruptHook()();
}

}  // namespace norvel
