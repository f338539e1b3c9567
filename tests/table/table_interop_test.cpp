// The table against other programs: the shipped empty table and the tool that
// makes it, files written by GDAL's ogr2ogr and by a Python script, and what
// the driver writes into them, read back by dbfread and ogrinfo.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "tests/table/table_fixture.h"

namespace tabletest {
namespace {

using InteropTest = TableFixture;

// The lines the dbfread view prints for the ITENS fields: name, type, width, decimals. The ogr2ogr
// table shares them because its .csvt asks for the same widths.
const std::string kFields =
    "field COD N 4 0\nfield DESCRICAO C 20 0\nfield PRECO N 9 2\nfield QTD N 3 0\nfield DATA D 8 0\n";

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The shipped table is the empty ITENS layout exactly; only its date is free.
void expect_empty_items(const std::string& bytes) {
  // 195 is the 194-byte header plus the end mark. Checking the size first also ensures that the
  // date bytes read below exist.
  ASSERT_EQ(bytes.size(), 195u);
  // The year byte counts from 1900. From 2028 on it exceeds 127 and would turn negative where char
  // is signed, hence the cast.
  int year = 1900 + static_cast<unsigned char>(bytes[1]);
  int month = bytes[2], day = bytes[3];
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 31);
  EXPECT_EQ(bytes, items_file({}, 0, year, month, day));
}

TEST_F(InteropTest, ShippedTableIsTheEmptyItemTable) {
  const std::string shipped = testsupport::shipped_table().string();
  std::string bytes = read_file(shipped);
  expect_empty_items(bytes);
  std::string date = std::to_string(1900 + static_cast<unsigned char>(bytes[1])) + "-" +
                     two_digits(bytes[2]) + "-" + two_digits(bytes[3]);
  EXPECT_EQ(dbfread(shipped), "header records=0 date=" + date + " length=194/45\n" + kFields);

  // The table is opened for writing, so the test works on a copy in its own directory and leaves
  // the shipped file alone.
  write_file("ITENS.dbf", bytes);
  ASSERT_TRUE(rt::DBUSEAREA(true, "", "ITENS", "", false, false));
  EXPECT_EQ(rt::LASTREC(), 0);
  // With no records the position is 1, one past the last, and both ends are true at once. A field
  // still reads at its full width there.
  EXPECT_EQ(rt::RECNO(), 1);
  EXPECT_TRUE(rt::Eof());
  EXPECT_TRUE(rt::Bof());
  EXPECT_EQ(rt::FIELD("DESCRICAO").text().size(), 20u);
}

TEST_F(InteropTest, ToolWritesTheShippedLayout) {
  int status = -1;
  testsupport::run_command(PEDIDO_BINARY_DIR "/tools/make_empty_table made.dbf", &status);
  ASSERT_EQ(status, 0);
  expect_empty_items(read_file("made.dbf"));
  // Over an existing file it starts afresh.
  write_file("made.dbf", std::string(1000, 'x'));
  // The 1000 bytes are more than the 195 expected, so leftovers would fail the size check.
  testsupport::run_command(PEDIDO_BINARY_DIR "/tools/make_empty_table made.dbf", &status);
  ASSERT_EQ(status, 0);
  expect_empty_items(read_file("made.dbf"));
}

TEST_F(InteropTest, OpensWhatOgr2ogrWroteAndWritesWhatItReads) {
  write_file("items.csv",
             "COD,DESCRICAO,PRECO,QTD,DATA\n"
             "1,Produto 0000000001,12.5,2,2024/03/01\n"
             "7,Caneta azul,0.99,10,2024/03/02\n");
  // The .csvt sidecar gives GDAL the column types and widths. A date takes 8 bytes in the table,
  // so records are again 45 bytes long.
  write_file("items.csvt", "Integer(4),String(20),Real(9.2),Integer(3),Date\n");
  int status = -1;
  testsupport::run_command("ogr2ogr -f 'ESRI Shapefile' out items.csv 2>&1", &status);
  ASSERT_EQ(status, 0) << "ogr2ogr from gdal-bin is needed: run tools/install-deps.sh test";
  const std::string before = read_file("out/items.dbf");

  ASSERT_TRUE(rt::DBUSEAREA(true, "", "out/items", "", false, false));
  EXPECT_EQ(rt::LASTREC(), 2);
  EXPECT_EQ(rt::FIELD("DESCRICAO").text(), "Produto 0000000001  ");
  EXPECT_EQ(rt::FIELD("PRECO").num(), 12.5);
  EXPECT_EQ(rt::FIELD("DATA").date(), rt::make_date(2024, 3, 1));
  rt::DBSKIP();
  EXPECT_EQ(rt::FIELD("COD").num(), 7);
  EXPECT_EQ(rt::FIELD("QTD").num(), 10);
  rt::DBAPPEND();
  rt::FIELD_ASSIGN("COD", 8);
  rt::FIELD_ASSIGN("DESCRICAO", "Lapis");
  // As a double, 2.675 lies just below the tie, so rounding its binary value would give 2.67. The
  // checks below expect 2.68, rounded as the decimal is written.
  rt::FIELD_ASSIGN("PRECO", 2.675);
  rt::FIELD_ASSIGN("QTD", 3);
  rt::FIELD_ASSIGN("DATA", rt::make_date(2024, 3, 5));
  rt::DBCLOSEALL();
  ASSERT_TRUE(errors.empty());

  const std::string after = read_file("out/items.dbf");
  // GDAL's reserved bytes and code-page mark (byte 29) survive the header rewrite.
  EXPECT_EQ(after.substr(12, 20), before.substr(12, 20));
  // The header length comes from the file because GDAL's need not be 194; its low byte is enough
  // while the length stays below 256. The date is the fixture's fixed day, set by the close after
  // the append.
  EXPECT_EQ(dbfread("out/items.dbf"),
            "header records=3 date=2024-03-05 length=" +
                std::to_string(static_cast<unsigned char>(before[8])) + "/45\n" + kFields +
                "live COD=1 DESCRICAO='Produto 0000000001' PRECO=12.5 QTD=2 DATA=2024-03-01\n"
                "live COD=7 DESCRICAO='Caneta azul' PRECO=0.99 QTD=10 DATA=2024-03-02\n"
                "live COD=8 DESCRICAO='Lapis' PRECO=2.68 QTD=3 DATA=2024-03-05\n");
  std::string info = testsupport::run_command("ogrinfo -ro -al out/items.dbf 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("PRECO (Real) = 2.68"), std::string::npos) << info;
}

// Lower-case names, a logical field and a header with a single terminator byte.
TEST_F(InteropTest, OpensATableWrittenByAnotherProgram) {
  // The header length is 32 + 3 * 32 + 1 = 129, and a record takes 1 + 10 + 1 + 6 = 18 bytes.
  // Bruno carries the deletion mark; Carla has an unset logical and a blank number.
  const char* script = R"PY(
import struct
fields = [(b"nome", b"C", 10, 0), (b"ativo", b"L", 1, 0), (b"valor", b"N", 6, 1)]
records = [b" Ana       T  12.5", b"*Bruno     F  -0.5", b" Carla     ?      "]
header_length = 32 + 32 * len(fields) + 1
out = struct.pack("<BBBBIHH20x", 3, 99, 12, 31, len(records), header_length, 18)
for name, kind, width, decimals in fields:
    out += struct.pack("<11sc4xBB14x", name, kind, width, decimals)
out += b"\r" + b"".join(records) + b"\x1a"
open("OTHER.dbf", "wb").write(out)
)PY";
  write_file("make.py", script);
  int status = -1;
  testsupport::run_command("/usr/bin/python3 make.py", &status);
  ASSERT_EQ(status, 0);
  // The fixture hides deleted records, but the loop below must meet Bruno in file order.
  rt::SET_DELETED(false);
  ASSERT_TRUE(rt::DBUSEAREA(true, "", "OTHER", "", false, false));
  ASSERT_EQ(rt::FCOUNT(), 3);
  // Field information gives the name in upper case, and lookups below accept either case, while
  // the file itself keeps its lower-case names.
  EXPECT_EQ(rt::FIELDINFO(1).name, "NOME");
  EXPECT_EQ(rt::FIELDINFO(2).type, rt::FieldType::Logical);
  struct Row {
    const char* name;
    bool active;
    double value;
    bool deleted;
  };
  // For Carla, the '?' reads as false and the blank number as 0.
  const Row rows[] = {
      {"Ana       ", true, 12.5, false}, {"Bruno     ", false, -0.5, true}, {"Carla     ", false, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(rt::FIELD("nome").text(), r.name);
    EXPECT_EQ(rt::FIELD("ATIVO").logical(), r.active);
    EXPECT_EQ(rt::FIELD("valor").num(), r.value);
    EXPECT_EQ(rt::DELETED(), r.deleted);
    rt::DBSKIP();
  }
  EXPECT_TRUE(rt::Eof());
  rt::DBGOTO(3);
  rt::FIELD_ASSIGN("ATIVO", true);
  rt::DBCLOSEALL();
  // Nothing was appended, so the header keeps its 1999 date. Carla's valor is still blank, which
  // dbfread shows as None: assigning one field left the other alone. The view lists live records
  // before deleted ones, so record 2 comes last.
  EXPECT_EQ(dbfread("OTHER.dbf"),
            "header records=3 date=1999-12-31 length=129/18\n"
            "field nome C 10 0\nfield ativo L 1 0\nfield valor N 6 1\n"
            "live nome='Ana' ativo=True valor=12.5\n"
            "live nome='Carla' ativo=True valor=None\n"
            "deleted nome='Bruno' ativo=False valor=-0.5\n");
}

}  // namespace
}  // namespace tabletest
