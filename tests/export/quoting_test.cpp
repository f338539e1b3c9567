// The CSV field and the JSON string, case by case, each read back by a reader
// no one here wrote (Python's csv module, jq): whatever the text holds, the
// reader gets it back whole, a line break inside a field included.
#include "app/export/quoting.h"

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/hex.h"

namespace {

using pedido::exports::csv_field;
using pedido::exports::json_string;

// The texts that break a naive writer: separators, quotes, both line ends
// alone and together, the backslash, control characters.
const std::vector<std::string> kTexts = {
    "plain",    "a,b",       "say \"hi\"",       "line\r\nbreak",
    "cr\ronly", "lf\nonly",  "back\\slash \\\"", "\x01\x1f\t bell\a",
    "\x7f",     ",\"\r\n\\",
};

using testsupport::hex;

class Quoting : public clitest::CliTest {};

TEST_F(Quoting, EveryCsvFieldReadsBackWholeThroughPythonsCsvModule) {
  std::string csv, expected;
  for (const std::string& text : kTexts) {
    csv += csv_field(text) + "," + csv_field(text) + "\r\n";
    expected += "2 " + hex(text) + " " + hex(text) + "\n";
  }
  EXPECT_EQ(clitest::filter("/usr/bin/python3 -c 'import csv; [print(len(r), *[f.encode().hex() for f in r]) "
                            "for r in csv.reader(open(0, newline=\"\"))]'",
                            csv),
            expected);
  // Quoted only where a reader needs it, a quote inside doubled.
  EXPECT_EQ(csv_field("plain"), "plain");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("line\r\nbreak"), "\"line\r\nbreak\"");
}

TEST_F(Quoting, EveryJsonStringReadsBackWholeThroughJq) {
  std::string json = "[", expected;
  for (const std::string& text : kTexts) {
    json += (json.size() > 1 ? "," : "") + json_string(text);
    std::string points;
    for (char c : text) points += (points.empty() ? "" : " ") + std::to_string(static_cast<unsigned char>(c));
    expected += points + "\n";
  }
  json += "]";
  EXPECT_EQ(clitest::filter("jq -r '.[] | explode | map(tostring) | join(\" \")'", json), expected);
  // UTF-8 passes through as it is; only what JSON forbids raw is escaped.
  EXPECT_EQ(json_string("A\xC3\xA7\\\x01"), "\"A\xC3\xA7\\\\\\u0001\"");
}

}  // namespace
