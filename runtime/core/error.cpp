// Runtime errors (error.h): the named constructors, the number and text each
// subcode shows, and raise, which hands an error to the installed handler.
#include "runtime/core/error.h"

#include <cerrno>

#include "runtime/core/core_state.h"

namespace rt {

namespace {

// Builds errors, turns their subcodes into the text the user sees and passes them to one handler.
// The named constructors all go through make, which sets the subject, the system code and the
// recoveries on offer. Subsystem, number and description are not stored but looked up by shown
// each time they are asked for. raise calls the handler kept in the core state, so a runtime must
// exist before errors are raised or handlers set.
struct Shown {
  std::string_view subsystem;
  int number;
  std::string_view description;
};

constexpr Shown shown(Subcode code) {
  switch (code) {
    case Subcode::kOpen:
      return {"DBFNTX", 1001, "Open error"};
    case Subcode::kRead:
      return {"DBFNTX", 1010, "Read error"};
    case Subcode::kWrite:
      return {"DBFNTX", 1011, "Write error"};
    case Subcode::kCorruption:
      return {"DBFNTX", 1012, "Corruption detected"};
    case Subcode::kDataType:
      return {"DBFNTX", 1020, "Data type error"};
    case Subcode::kDataWidth:
      return {"DBFNTX", 1021, "Data width error"};
    case Subcode::kExclusiveRequired:
      return {"DBFNTX", 1023, "Exclusive required"};
    case Subcode::kWriteNotAllowed:
      return {"DBFNTX", 1025, "Write not allowed"};
    case Subcode::kUndefinedFunction:
      return {"BASE", 1001, "Undefined function"};
    case Subcode::kUndefinedVariable:
      return {"BASE", 1003, "Variable does not exist"};
    case Subcode::kAddArgument:
      return {"BASE", 1081, "Argument error"};
    case Subcode::kSubtractArgument:
      return {"BASE", 1082, "Argument error"};
    case Subcode::kMultiplyArgument:
      return {"BASE", 1083, "Argument error"};
    case Subcode::kDivideArgument:
      return {"BASE", 1084, "Argument error"};
    case Subcode::kZeroDivisor:
      return {"BASE", 1340, "Zero divisor"};
    case Subcode::kUnknownField:
      return {"BASE", 1449, "Unknown field"};
    case Subcode::kWorkareaNotInUse:
      return {"DBCMD", 2001, "Workarea not in use"};
  }
  return {"BASE", 0, ""};
}

// Callers fill either `filename` or `operation` and leave the other empty; error_message picks its
// subject by that.
Error make(Subcode code, std::string filename, std::string operation, int os_code, bool can_retry,
           bool can_default) {
  Error e;
  e.subcode = code;
  e.filename = std::move(filename);
  e.operation = std::move(operation);
  e.os_code = os_code;
  e.can_retry = can_retry;
  e.can_default = can_default;
  return e;
}

ErrorHandler& installed() { return core_state().error_handler; }

}  // namespace

// Takes a code already in the runtime's numbering, unlike read and write, which translate an errno
// themselves: is_in_use compares it with kOsFileInUse, so a file in use must arrive here as 32.
Error Error::open(std::string filename, int os_code) {
  return make(Subcode::kOpen, std::move(filename), {}, os_code, true, true);
}
Error Error::read(std::string filename, int os_errno) {
  return make(Subcode::kRead, std::move(filename), {}, os_code_from_errno(os_errno), true, true);
}
Error Error::write(std::string filename, int os_errno) {
  return make(Subcode::kWrite, std::move(filename), {}, os_code_from_errno(os_errno), false, false);
}
Error Error::write_while_unnamed(std::string filename, int os_errno) {
  return make(Subcode::kWrite, std::move(filename), {}, os_code_from_errno(os_errno), true, false);
}
Error Error::corruption(std::string filename, bool can_retry) {
  return make(Subcode::kCorruption, std::move(filename), {}, 0, can_retry, true);
}
Error Error::data_type(std::string field) {
  return make(Subcode::kDataType, {}, std::move(field), 0, false, true);
}
Error Error::data_width(std::string field) {
  return make(Subcode::kDataWidth, {}, std::move(field), 0, false, true);
}
Error Error::exclusive_required(std::string filename) {
  return make(Subcode::kExclusiveRequired, std::move(filename), {}, 0, false, true);
}
Error Error::write_not_allowed(std::string filename) {
  return make(Subcode::kWriteNotAllowed, std::move(filename), {}, 0, false, true);
}
// Retry is on offer because call_routine looks the name up afresh on each turn, so a routine
// defined in the meantime is found.
Error Error::undefined_function(std::string name) {
  return make(Subcode::kUndefinedFunction, {}, std::move(name), 0, true, true);
}
Error Error::undefined_variable(std::string name) {
  return make(Subcode::kUndefinedVariable, {}, std::move(name), 0, true, false);
}
Error Error::argument(char op) {
  // Whatever is not '+', '-' or '*' counts as division, so '/' needs no test of its own and gives
  // BASE/1084.
  Subcode code = op == '+'   ? Subcode::kAddArgument
                 : op == '-' ? Subcode::kSubtractArgument
                 : op == '*' ? Subcode::kMultiplyArgument
                             : Subcode::kDivideArgument;
  return make(code, {}, std::string(1, op), 0, false, true);
}
Error Error::zero_divisor(char op) {
  return make(Subcode::kZeroDivisor, {}, std::string(1, op), 0, false, true);
}
Error Error::unknown_field(std::string name) {
  return make(Subcode::kUnknownField, {}, std::move(name), 0, false, true);
}
Error Error::workarea_not_in_use(std::string operation) {
  return make(Subcode::kWorkareaNotInUse, {}, std::move(operation), 0, false, true);
}

// These views point at string literals, so they stay valid after the Error is gone.
std::string_view Error::subsystem() const { return shown(subcode).subsystem; }
int Error::number() const { return shown(subcode).number; }
std::string_view Error::description() const { return shown(subcode).description; }

ErrorHandler set_error_handler(ErrorHandler handler) {
  // Moved out before the new one goes in, so the caller can hold it and put it back later. An
  // empty `handler` leaves none installed, and raise then throws.
  ErrorHandler previous = std::move(installed());
  installed() = std::move(handler);
  return previous;
}

UnhandledError::UnhandledError(const Error& e) : std::runtime_error(error_message(e)), error(e) {}

// The answer is passed on as given, without a look at can_retry or can_default, so the handler has
// to keep to what the error offers.
Recovery raise(const Error& error) {
  if (!installed()) throw UnhandledError(error);
  return installed()(error);
}

std::string error_message(const Error& e) {
  std::string text = "Error " + std::string(e.subsystem()) + "/" + std::to_string(e.number()) + "  " +
                     std::string(e.description());
  // The file wins over the operation: zero_divisor('/') has no file and reads "Error BASE/1340
  // Zero divisor: /". With both empty the colon is left out too.
  const std::string& subject = e.filename.empty() ? e.operation : e.filename;
  if (!subject.empty()) text += ": " + subject;
  return text;
}

std::string os_error_text(const Error& e) {
  if (e.os_code == 0) return {};
  return "(DOS Error " + std::to_string(e.os_code) + ")";
}

// Several causes share one code, so the errno cannot be recovered from it: EACCES, EROFS and
// EISDIR all give 5. EAGAIN gives the value is_in_use looks for, and causes not listed, such as
// EIO, give 29.
int os_code_from_errno(int errno_value) {
  switch (errno_value) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case EAGAIN:
      return kOsFileInUse;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return 112;
    default:
      return 29;  // generic write/read fault
  }
}

bool NETERR() { return core_state().neterr; }
void set_neterr(bool value) { core_state().neterr = value; }

}  // namespace rt
