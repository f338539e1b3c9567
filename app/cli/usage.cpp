// The --help text. The formats come from the export table, so a new format
// shows here without an edit.
#include "app/cli/commands.h"
#include "app/i18n.h"

namespace pedido::cli {

// Builds the text anew at each call, so its translated parts follow the language in force then.
// The export formats are walked twice, in table order: once for the names listed under --export,
// once for the section with their summaries.
std::string usage_text() {
  std::string format_names;
  // The separator goes before each name but the first, so two formats named csv and pdf would give
  // "csv, pdf", and an empty table an empty list.
  for (const exports::Format& f : exports::formats())
    format_names += (format_names.empty() ? "" : ", ") + std::string(f.name);
  // This part is a format string: a translation must keep its single %s, which takes the names
  // joined above, and a literal percent sign would have to be doubled.
  std::string text =
      text_format(_("Usage: pedido [OPTION]... [DIRECTORY]\n"
                    "Keep the items of one customer order in ITENS.dbf, a dBASE III table.\n"
                    "With no option, edit them in an 80x25 terminal; DIRECTORY (default: the\n"
                    "current one) is where ITENS.dbf is.\n"
                    "\n"
                    "  -h, --help             show this help and exit\n"
                    "  -V, --version          show the version and exit\n"
                    "      --export=FORMAT    write the live items to standard output and exit;\n"
                    "                         FORMAT is one of: %s\n"
                    "      --codepage=PAGE    the code page of the table's text: 437 (the default),\n"
                    "                         850 or 1252\n"
                    "      --check            check ITENS.dbf and print each problem found;\n"
                    "                         exit 0 when it is sound, 1 when it has problems\n"
                    "      --repair           copy ITENS.dbf to ITENS.dbf.bak, then put right the\n"
                    "                         header's record count and date and the end of the\n"
                    "                         file; never changes a record\n"
                    "      --output=FILE      with --export: write to FILE instead, replacing it only\n"
                    "                         once the export is whole (- is standard output, where\n"
                    "                         pdf and xlsx are never written to a terminal)\n"
                    "      --title=TEXT       with --export: the order's label on the sheet (default:\n"
                    "                         the name of the order's directory)\n"
                    "      --safe-csv         with --export=csv: put ' before a description that\n"
                    "                         begins with =, +, - or @, which a spreadsheet would\n"
                    "                         take for a formula\n"),
                  format_names.c_str());
  // Appended as it stands, without text_format, so a percent sign here would print as itself.
  text +=
      _("      --catalog=FILE     the shop's products, a CSV file or a DBF table with\n"
        "                         COD, DESCRICAO and PRECO: the entry form fills in the\n"
        "                         description and price of the code typed, and F2\n"
        "                         lists them (default: $PEDIDO_CATALOG); with --check,\n"
        "                         check FILE too\n");
  // The blank lines between sections stand outside the translated strings, so a translation cannot
  // drop them.
  text += "\n";
  text += _("Export formats:\n");
  for (const exports::Format& f : exports::formats()) {
    std::string name(f.name);
    // Pads the name to 8 columns, or to one more than its length if that is greater, so a blank
    // always parts it from the summary: "csv" grows from 3 to 8, while a name of 9 letters grows
    // to 10 and pushes its own summary two columns right.
    name.resize(std::max<size_t>(name.size() + 1, 8), ' ');
    // The summary is translated here, not in the table, so its exact text is the key the
    // translation is found by. The temporary string gives _ a terminated C string and lives until
    // the whole line is appended.
    text += "  " + name + _(std::string(f.summary).c_str()) + "\n";
  }
  text += "\n";
  text +=
      _("Exit status: 0 when all went well; 1 when the table cannot be used (for\n"
        "instance while the editor holds it), the output cannot be written, or\n"
        "--check or --repair leaves problems; 2 for a wrong command line, a\n"
        "DIRECTORY that cannot be entered, or a file --check or --repair cannot\n"
        "read as a table.\n"
        "Full documentation: man pedido\n");
  return text;
}

}  // namespace pedido::cli
