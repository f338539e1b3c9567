/* Peer: SUM(PRECO * QTD) over the live records with shapelib's DBF reader, as a
 * user would write it against libshp. Prints the sum with two decimals. */

#include <shapefil.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.dbf\n", argv[0]);
    return 2;
  }
  DBFHandle dbf = DBFOpen(argv[1], "rb");
  if (!dbf) {
    fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  int price = DBFGetFieldIndex(dbf, "PRECO");
  int quantity = DBFGetFieldIndex(dbf, "QTD");
  if (price < 0 || quantity < 0) {
    fprintf(stderr, "%s: no PRECO or QTD field\n", argv[1]);
    DBFClose(dbf);
    return 1;
  }
  int records = DBFGetRecordCount(dbf);
  double sum = 0;
  for (int i = 0; i < records; ++i) {
    if (DBFIsRecordDeleted(dbf, i)) continue;
    sum += DBFReadDoubleAttribute(dbf, i, price) * DBFReadDoubleAttribute(dbf, i, quantity);
  }
  DBFClose(dbf);
  printf("%.2f\n", sum);
  return 0;
}
