// The module of the order sheet (pedido-export-pdf.so): write_pdf, loaded
// only for --export=pdf, with cairo and fontconfig behind it.
#include "app/export/module.h"
#include "app/export/writers.h"

PEDIDO_EXPORT_MODULE(pedido::exports::write_pdf)
