// The table read by Debian's dbfread (dbfread.h), through a Python script, for
// the tests to compare.
#include "tests/support/dbfread.h"

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace testsupport {

namespace {

// Empty parts in the middle are kept, but a trailing one is lost, since getline finds nothing
// after the last separator: "a\t\tb" gives three parts, "a\t" gives one and an empty line gives
// none.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// Puts the parts from index `from` on back together: field, COD, N, 4, 0 joined from 1 with a
// blank gives "COD N 4 0", the form DbfreadView::fields holds.
std::string join(const std::vector<std::string>& parts, size_t from, char separator) {
  std::string out;
  for (size_t i = from; i < parts.size(); ++i) out += (i > from ? std::string(1, separator) : "") + parts[i];
  return out;
}

// Adds one line of the dump to `view`; false when the line is not the dump's.
bool take_line(const std::string& line, DbfreadView& view) {
  std::vector<std::string> parts = split(line, '\t');
  if (parts.empty()) return false;
  if (parts[0] == "header" && parts.size() == 5) {
    view.header_records = static_cast<uint32_t>(std::stoul(parts[1]));
    view.date = parts[2];
    view.header_length = std::stoi(parts[3]);
    view.record_length = std::stoi(parts[4]);
  } else if (parts[0] == "field" && parts.size() == 5) {
    view.fields.push_back(join(parts, 1, ' '));
  } else if (parts[0] == "live" || parts[0] == "deleted") {
    DbfreadRecord r;
    r.deleted = parts[0] == "deleted";
    for (size_t i = 1; i < parts.size(); ++i) {
      // The first '=' ends the name, so a value may hold more of them: DESCRICAO='a=b' gives the
      // name DESCRICAO and the value 'a=b', quotes included.
      size_t eq = parts[i].find('=');
      if (eq == std::string::npos) return false;
      r.values.emplace_back(parts[i].substr(0, eq), parts[i].substr(eq + 1));
    }
    // Stored after every part has been taken apart, so a malformed record line leaves no
    // half-filled record in the view.
    view.records.push_back(std::move(r));
  } else {
    return false;
  }
  return true;
}

// The arguments become part of a command line, which is why both callers put their path in single
// quotes. Standard error is merged into the returned text, so when the reader fails its message is
// there for the view's `error`.
std::string run_reader(const std::string& arguments, int& status) {
  return run_command("/usr/bin/python3 " + std::string(PEDIDO_SOURCE_DIR) +
                         "/tests/support/dbfread_dump.py " + arguments + " 2>&1",
                     &status);
}

}  // namespace

std::string DbfreadRecord::value(std::string_view name) const {
  for (const auto& [field, shown] : values)
    if (field == name) return shown;
  // The same text a blank field shows, so number() and text() treat an unknown name like a blank
  // field.
  return "None";
}

double DbfreadRecord::number(std::string_view name) const {
  std::string shown = value(name);
  return shown == "None" ? 0 : std::stod(shown);
}

// Values that do not start with a quote, such as None, numbers and dates, come back as shown.
// Otherwise the loop runs between the first and the last character and undoes the escapes.
std::string DbfreadRecord::text(std::string_view name) const {
  std::string shown = value(name);
  if (shown.size() < 2 || (shown.front() != '\'' && shown.front() != '"')) return shown;
  std::string out;
  for (size_t i = 1; i + 1 < shown.size(); ++i) {
    // A backslash starts an escape when at least one more character stands before the closing
    // quote; otherwise it is copied as it is.
    if (shown[i] != '\\' || i + 2 >= shown.size()) {
      out += shown[i];
      continue;
    }
    char c = shown[++i];
    if (c == 'n')
      out += '\n';
    else if (c == 't')
      out += '\t';
    else if (c == 'r')
      out += '\r';
    else if (c == 'x' && i + 2 < shown.size()) {
      // Two hex digits make one byte: for 'a\xe9' the result is "a" followed by the byte 0xE9.
      // Skipping two here and one in the loop steps past both digits.
      out += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += c;  // \\ \' \"
  }
  return out;
}

std::string DbfreadRecord::line() const {
  std::string out = deleted ? "deleted" : "live";
  for (const auto& [field, shown] : values) out += " " + field + "=" + shown;
  return out;
}

std::string DbfreadView::text() const {
  std::string out = "header records=" + std::to_string(header_records) + " date=" + date +
                    " length=" + std::to_string(header_length) + "/" + std::to_string(record_length) + "\n";
  for (const std::string& f : fields) out += "field " + f + "\n";
  for (const DbfreadRecord& r : records) out += r.line() + "\n";
  return out;
}

DbfreadView dbfread(const std::filesystem::path& file) {
  int status = 0;
  std::string out = run_reader("'" + file.string() + "'", status);
  DbfreadView view;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!take_line(line, view) && view.error.empty()) view.error = "unreadable line: " + line;
  // Set after the parsing, so a failed run replaces a complaint about a single line with
  // everything the reader printed.
  if (status != 0) view.error = "dbfread could not read " + file.string() + ": " + out;
  return view;
}

std::map<std::string, DbfreadView> dbfread_each(const std::vector<std::string>& files,
                                                const std::filesystem::path& scratch) {
  const std::filesystem::path list = scratch / "dbfread-files.txt";
  {
    // The inner block closes the stream, so the whole list is on disk before the reader opens it.
    std::ofstream out(list);
    for (const std::string& f : files) out << f << "\n";
  }
  int status = 0;
  std::string out = run_reader("--list '" + list.string() + "'", status);
  std::map<std::string, DbfreadView> views;
  DbfreadView* current = nullptr;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("== ", 0) == 0) {
      // A line "== name" opens that file's section, and the lines after it go to its view. The
      // pointer stays good while further names are added, because a std::map does not move its
      // elements.
      current = &views[line.substr(3)];
    } else if (!current || !take_line(line, *current)) {
      (current ? current : &views[""])->error = "unreadable line: " + line;
    }
  }
  // The exit status covers the whole run and does not tell which file failed, so each view
  // collected so far is marked with it.
  if (status != 0)
    for (auto& [name, view] : views) view.error = "dbfread failed in the run: " + out;
  return views;
}

}  // namespace testsupport
