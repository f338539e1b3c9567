// The repair of a table file: what its check found that needs no guess, put
// right in place. It writes only the header's count and date and the end
// mark, and cuts what follows the end mark; a record's bytes, and which
// records the driver counts, stay as they were, so a second repair finds
// nothing left to do.
#pragma once

#include <functional>
#include <string>

#include "app/cli/table_check.h"
#include "runtime/core/value.h"

namespace pedido::cli {

// Whether repair_table would write anything to the file `check` describes.
bool needs_repair(const TableCheck& check);

// Puts the end mark and the header's count right in `file`, dating the header
// `today` when it is rewritten, and hands each change to `change` as one line
// ("header: record count 1 -> 3"). Returns 0, or the errno of the write that
// failed. REQUIRES: `check` is the check of `file` as it is.
int repair_table(rt::File& file, const TableCheck& check, rt::Date today,
                 const std::function<void(const std::string&)>& change);

}  // namespace pedido::cli
