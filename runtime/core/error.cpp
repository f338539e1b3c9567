#include "runtime/core/error.h"

#include <cerrno>

namespace rt {

namespace {
ErrorHandler& installed() {
  static ErrorHandler handler;
  return handler;
}
bool neterr_flag = false;
}  // namespace

ErrorHandler set_error_handler(ErrorHandler handler) {
  ErrorHandler previous = std::move(installed());
  installed() = std::move(handler);
  return previous;
}

UnhandledError::UnhandledError(const Error& e) : std::runtime_error(error_message(e)), error(e) {}

Recovery raise(const Error& error) {
  if (!installed()) throw UnhandledError(error);
  return installed()(error);
}

std::string error_message(const Error& e) {
  std::string text = "Error " + e.subsystem + "/" + std::to_string(e.subcode) + "  " + e.description;
  const std::string& subject = e.filename.empty() ? e.operation : e.filename;
  if (!subject.empty()) text += ": " + subject;
  return text;
}

std::string os_error_text(const Error& e) {
  if (e.os_code == 0) return {};
  return "(DOS Error " + std::to_string(e.os_code) + ")";
}

int os_code_from_errno(int errno_value) {
  switch (errno_value) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    case EAGAIN: return 32;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return 112;
    default: return 29;  // generic write/read fault
  }
}

bool NETERR() { return neterr_flag; }
void set_neterr(bool value) { neterr_flag = value; }

}  // namespace rt
