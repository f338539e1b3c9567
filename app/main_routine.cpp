// MAIN: start-up in one straight sequence, the browse, and shutdown.

#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/core/call_stack.h"
#include "runtime/core/variables.h"
#include "runtime/process/settings.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/dbedit.h"

namespace pedido {

// Blanks the screen, applies the settings and opens ITENS, then draws the fixed lines and hands
// control to DBEDIT until F_QOR returns the stop result. LF and T_INCLUIR must be assigned before
// the browse, because F_QOR reads them by name; register_routines must have run, because DBEDIT
// gets its handler as a name.
void MAIN() {
  rt::Frame frame("MAIN");

  rt::SCROLL();
  rt::SETPOS(0, 0);
  rt::SETCOLOR("");
  rt::SET(rt::kSetScoreboard, "off");
  rt::SETCENTURY(true);
  // Hides records that DBDELETE has only marked, so a removed item leaves the browse and the
  // total.
  rt::SET(rt::kSetDeleted, "on");
  rt::SETMODE(25, 80);

  rt::DBUSEAREA(true, "", "ITENS", "", false, false);

  F_QOR_MSG("<Insert>inclui   <ENTER>altera   <Del>apaga   <BaskSpace>zera tudo   <ESC>sair");

  std::string title = "Pedido feito com DbEdit - By QOR - " + std::string(kMakerTelephone) + " WhatsApp";
  rt::DEVPOS(0, 0);
  rt::DEVOUT(rt::PADC(title, rt::MAXCOL() + 1), "0/7");
  rt::DEVPOS(1, 0);
  rt::DEVOUT(rt::REPLICATE(" ", rt::MAXCOL() + 1), "15/1");

  rt::assign("DB_SEPCAMPO", "\xCD\xD1\xCD");
  rt::assign("DB_SEPCOL", " \xB3 ");
  rt::assign("DB_SEPBAIXO", "\xCD\xCF\xCD");
  // ACAMPOS, ATITULO and APICT run in parallel, six entries each; DATA's picture is an empty
  // value.
  rt::assign("ACAMPOS", rt::make_array({"COD", "DESCRICAO", "PRECO", "QTD", "QTD*PRECO", "DATA"}));
  rt::assign("ATITULO", rt::make_array({"Codigo", "Descricao", "Preco", "Qtd", "Total", "Data"}));
  rt::assign("APICT", rt::make_array({"@ez 99999", rt::REPLICATE("x", 20), "999,999.99", "@ez 999",
                                      "@ez 9999,999.99", rt::Value()}));

  rt::SETCOLOR("00/07,15/4,,,2/15");
  // Bottom row of the browse; F_QOR draws the total at LF + 2, row 21.
  rt::assign("LF", 19);
  // While true, F_QOR opens the entry form whatever the last key was.
  rt::assign("T_INCLUIR", true);
  rt::KEYBOARD("\x1e");  // Ctrl+PgDn: the browse starts on the last item

  rt::DBEDIT(3, 1, static_cast<int>(rt::variable("LF").num()), rt::MAXCOL() - 1, rt::variable("ACAMPOS"),
             "f_qor", rt::variable("APICT"), rt::variable("ATITULO"), rt::variable("DB_SEPCAMPO"),
             rt::variable("DB_SEPCOL"), rt::variable("DB_SEPBAIXO"));

  rt::DBCLOSEALL();
  rt::SETCOLOR("");
  rt::SCROLL();
  rt::SETPOS(0, 0);
}

}  // namespace pedido
