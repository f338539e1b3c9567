// Runtime errors. Nothing in the runtime reports a failure by return value to the
// application: it builds an Error with one of the named constructors below and
// hands it to `raise`, which passes it to the installed handler. The handler
// answers Retry (the failed step is repeated) or Default (the step is given up as
// the error allows); ending the program (Quit) is the handler's own business and
// never returns.
//
// An error is known by its Subcode; the subsystem, the number and the description
// that the user sees follow from it, here and nowhere else.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rt {

// Every error the runtime raises. Two of them share a number in different
// subsystems (BASE/1001 and DBFNTX/1001), which is why callers ask by name.
enum class Subcode {
  kOpen,               // DBFNTX/1001 Open error: the table file cannot be opened
  kRead,               // DBFNTX/1010 Read error
  kWrite,              // DBFNTX/1011 Write error
  kCorruption,         // DBFNTX/1012 Corruption detected: the bytes are no table
  kDataType,           // DBFNTX/1020 Data type error: a value of the wrong type for a field
  kDataWidth,          // DBFNTX/1021 Data width error: a number too wide for its field
  kExclusiveRequired,  // DBFNTX/1023 Exclusive required
  kWriteNotAllowed,    // DBFNTX/1025 Write not allowed: the table is read-only
  kUndefinedFunction,  // BASE/1001 Undefined function
  kUndefinedVariable,  // BASE/1003 Variable does not exist
  kAddArgument,        // BASE/1081 Argument error: + on something not a number
  kSubtractArgument,   // BASE/1082 Argument error: - (binary or negation)
  kMultiplyArgument,   // BASE/1083 Argument error: *
  kDivideArgument,     // BASE/1084 Argument error: /
  kZeroDivisor,        // BASE/1340 Zero divisor
  kUnknownField,       // BASE/1449 Unknown field
  kWorkareaNotInUse,   // DBCMD/2001 Workarea not in use
};

// The operating system's reason as the runtime numbers it (os_code_from_errno).
inline constexpr int kOsFileInUse = 32;

struct Error {
  Subcode subcode = Subcode::kOpen;
  std::string filename;   // the file, or empty
  std::string operation;  // the field, variable or operator named when there is no file
  int os_code = 0;        // 2 not found, 3 path, 5 access, 32 in use; 0: none
  bool can_retry = false;
  bool can_default = false;

  // The table file `filename` cannot be opened (errno `os_errno`; in use: kOsFileInUse).
  static Error open(std::string filename, int os_code);
  // Reading `filename` failed (errno `os_errno`, 0 when the file was only short).
  static Error read(std::string filename, int os_errno);
  // Writing `filename` failed; nothing can be retried or given up.
  static Error write(std::string filename, int os_errno);
  // A write to `filename` refused while its name does not lead to the open file:
  // Retry once it is back; it cannot be given up.
  static Error write_while_unnamed(std::string filename, int os_errno);
  // The bytes of `filename` are not a table the driver can use.
  static Error corruption(std::string filename, bool can_retry);
  static Error data_type(std::string field);
  static Error data_width(std::string field);
  static Error exclusive_required(std::string filename);
  static Error write_not_allowed(std::string filename);
  static Error undefined_function(std::string name);
  static Error undefined_variable(std::string name);
  // An arithmetic operator `op` ('+', '-', '*', '/') met something not a number.
  static Error argument(char op);
  static Error zero_divisor(char op);
  static Error unknown_field(std::string name);
  static Error workarea_not_in_use(std::string operation);

  bool is(Subcode code) const { return subcode == code; }
  // An open refused because another program holds the file.
  bool is_in_use() const { return subcode == Subcode::kOpen && os_code == kOsFileInUse; }

  std::string_view subsystem() const;    // "DBFNTX", "BASE", "DBCMD"
  int number() const;                    // 1001, 1010, ...
  std::string_view description() const;  // "Open error", ...
};

enum class Recovery { Retry, Default };

using ErrorHandler = std::function<Recovery(const Error&)>;

// Installs `handler` and returns the previous one.
ErrorHandler set_error_handler(ErrorHandler handler);

// Hands `error` to the installed handler and returns its answer.
// Throws UnhandledError when no handler is installed.
Recovery raise(const Error& error);

// Thrown by `raise` when no handler is installed.
struct UnhandledError : std::runtime_error {
  explicit UnhandledError(const Error& e);
  Error error;
};

// The error's message as the error handler shows it:
// "Error DBFNTX/1001  Open error: ITENS.dbf".
std::string error_message(const Error& e);

// "(DOS Error 2)", or empty when the error carries no operating-system code.
std::string os_error_text(const Error& e);

// The runtime's numbering of an errno value (ENOENT → 2, EACCES → 5, ...).
int os_code_from_errno(int errno_value);

// The network-error flag (NETERR): set by the error handler when a table open
// is refused because another program holds the file.
bool NETERR();
void set_neterr(bool value);

}  // namespace rt
