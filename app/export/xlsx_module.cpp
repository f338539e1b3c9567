// The module of the workbook (pedido-export-xlsx.so): write_xlsx, loaded only
// for --export=xlsx, with libxlsxwriter behind it.
#include "app/export/module.h"
#include "app/export/writers.h"

PEDIDO_EXPORT_MODULE(pedido::exports::write_xlsx)
