// The order item editor: the routines of the application. They share their
// state through named variables (runtime/core/variables.h) and are called back
// by the runtime by name (the browse calls "f_qor").
#pragma once

#include <optional>
#include <string_view>

#include "runtime/core/value.h"
#include "runtime/widgets/dbedit.h"

namespace pedido {

// Makes the application's routines known to the runtime by name.
void register_routines();

// The program: settings, the table, the fixed screen, the browse, shutdown.
void MAIN();

// The browse's user function: totals the order, then opens the form or box the
// last key asks for, and tells the browse to stop, go on or redraw all rows.
rt::DbeditResult F_QOR(const rt::Value& mode, const rt::Value& column);

// Writes `text` centred on the bottom row in black on white; the cursor stays.
void F_QOR_MSG(std::optional<std::string_view> text = std::nullopt);

// Empties the keyboard queue and sets the last key to 0.
void F_QOR_KEY();

// The product suggestion, run as the VALID of the entry form's code field.
bool F_QOR_BUSCA();

// The branches of F_QOR; each returns the handler's result.
rt::DbeditResult entry_form();
rt::DbeditResult correction_form();
rt::DbeditResult remove_one_item();
rt::DbeditResult remove_all_items();

// The name the program gives itself in its messages on standard error.
inline constexpr const char* kProgramName = "pedido";

// The maker's contact telephone number shown in the title line.
inline constexpr std::string_view kMakerTelephone = "(11) 98765-4321";

}  // namespace pedido
