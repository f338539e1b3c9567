// Runtime errors. Nothing in the runtime reports a failure by return value to the
// application: it builds an Error and hands it to `raise`, which passes it to the
// installed handler. The handler answers Retry (the failed step is repeated) or
// Default (the step is given up as the error allows); ending the program (Quit)
// is the handler's own business and never returns.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace rt {

struct Error {
  std::string subsystem = "DBFNTX";  // "DBFNTX" for the table driver, "BASE", "TERM"
  int subcode = 0;                   // e.g. 1001 open error
  std::string description;           // e.g. "Open error"
  std::string filename;              // the file, or empty
  std::string operation;             // the field or variable named when there is no file
  int os_code = 0;                   // 2 not found, 3 path, 5 access, 32 in use; 0: none
  bool can_retry = false;
  bool can_default = false;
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
