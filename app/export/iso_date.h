// Dates as the exports write them.
#pragma once

#include <string>

#include "runtime/core/value.h"

namespace pedido::exports {

// "2026-12-22", or empty for the empty date.
std::string iso_date(rt::Date date);

}  // namespace pedido::exports
