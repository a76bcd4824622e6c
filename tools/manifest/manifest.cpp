// manifest.cpp - reading programs.tsv by its header's column names.
#include "manifest.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace manifest {
namespace {

// std::getline yields no field after a final tab, so "a\t" would give one field. The extra push
// restores the empty last one, which parse_table would otherwise report as a short row.
std::vector<std::string> split_tabs(const std::string& row) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(row);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!row.empty() && row.back() == '\t') fields.emplace_back();
  return fields;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
    out += words[i];
  }
  return out;
}

// Accepts digits only, so a sign or a space fails. The limit of nine digits keeps v at or below
// 999999999, which fits a 32-bit long. On failure *out keeps its old value.
bool whole(const std::string& text, long* out) {
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// "10-90@40" gives first 10, last 90 and still 40. An empty part or a second dash fails in
// whole(). On failure the clip may already be partly filled, so callers must drop it.
bool parse_clip(const std::string& text, Clip* clip) {
  const size_t dash = text.find('-'), at = text.find('@');
  if (dash == std::string::npos || at == std::string::npos || at < dash) return false;
  return whole(text.substr(0, dash), &clip->first) && whole(text.substr(dash + 1, at - dash - 1), &clip->last) &&
         whole(text.substr(at + 1), &clip->still) && clip->first >= 1 && clip->first <= clip->still &&
         clip->still <= clip->last;
}

}  // namespace

// If the header repeats a name, the leftmost column wins.
int Table::column(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == name) return static_cast<int>(i);
  return -1;
}

// An unknown column or a row out of range gives a shared empty string, not an error. Otherwise the
// reference points into rows and lasts only while they stay unchanged.
const std::string& Table::value(size_t row, const std::string& column_name) const {
  static const std::string none;
  const int c = column(column_name);
  if (c < 0 || row >= rows.size() || static_cast<size_t>(c) >= rows[row].size()) return none;
  return rows[row][c];
}

std::optional<Table> parse_table(std::istream& in, const std::string& path, const std::vector<std::string>& needed,
                                 std::string* why) {
  Table table;
  std::vector<int> wanted;  // the needed columns' places
  std::string row;
  int row_number = 0;
  bool header = true;
  while (std::getline(in, row)) {
    // Counted before comments and empty lines are skipped, so the number in a message matches the
    // line in the file.
    ++row_number;
    // The \r goes first, so that a blank line ending in \r\n still counts as empty.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.empty() || row[0] == '#') continue;
    std::vector<std::string> fields = split_tabs(row);
    if (header) {
      header = false;
      table.columns = fields;
      // wanted runs parallel to needed, so wanted[0] below is the place of the first needed
      // column.
      for (const std::string& name : needed) {
        wanted.push_back(table.column(name));
        if (wanted.back() < 0) {
          *why = path + ": the header row needs the columns " + listed(needed);
          return std::nullopt;
        }
      }
      continue;
    }
    bool short_row = false;
    for (int c : wanted) short_row = short_row || static_cast<int>(fields.size()) <= c;
    // The length test must come first: it guarantees that fields[wanted[0]] exists.
    if (short_row || (!wanted.empty() && fields[wanted[0]].empty())) {
      *why = path + ":" + std::to_string(row_number) + ": the row has too few columns";
      return std::nullopt;
    }
    // Columns nobody asked for may be missing at the end of a row. With a header of 11 columns, a
    // row of 4 that passed the check is padded with 7 empty fields.
    if (fields.size() < table.columns.size()) fields.resize(table.columns.size());
    table.rows.push_back(std::move(fields));
  }
  // Still true when the input held nothing but comments and empty lines, or nothing at all.
  if (header) {
    *why = path + ": the header row needs the columns " + listed(needed);
    return std::nullopt;
  }
  if (table.rows.empty()) {
    *why = path + " names no program";
    return std::nullopt;
  }
  return table;
}

std::optional<Table> read_table(const std::string& path, const std::vector<std::string>& needed, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read " + path;
    return std::nullopt;
  }
  return parse_table(in, path, needed, why);
}

// as_shell also walks this list and looks up each name in columns_of, so a column added here must
// be added there too, or its shell array stays empty.
const std::vector<std::string>& program_columns() {
  static const std::vector<std::string> columns{"name",  "subsystem", "screen",    "end",  "harmless", "settle",
                                                "still", "clip",      "clip_keys", "line", "keys"};
  return columns;
}

// The first bad number ends the whole read, with no partial list returned. A text column the table
// lacks comes through as an empty string.
std::optional<std::vector<Program>> programs_of(const Table& table, const std::string& path, std::string* why) {
  std::vector<Program> programs;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    auto at = [&](const char* column) -> const std::string& { return table.value(r, column); };
    Program p;
    p.name = at("name");
    p.subsystem = at("subsystem");
    p.screen = at("screen");
    p.end = at("end");
    p.harmless = at("harmless");
    p.clip_keys = at("clip_keys");
    p.line = at("line");
    p.keys = at("keys");
    // The tests also do the parsing, filling p in turn and stopping at the first failure. bad then
    // holds that column's name, which at(bad) uses to quote the text.
    const char* bad = !whole(at("settle"), &p.settle) ? "settle"
                      : !whole(at("still"), &p.still) ? "still"
                      : !parse_clip(at("clip"), &p.clip) ? "clip"
                                                          : nullptr;
    if (bad) {
      *why = path + ": " + p.name + ": its " + bad + " column '" + at(bad) + "' is not " +
             (std::string(bad) == "clip" ? "FIRST-LAST@STILL" : "a whole number");
      return std::nullopt;
    }
    programs.push_back(std::move(p));
  }
  return programs;
}

// "name" comes first in program_columns(), so parse_table has already refused rows with an empty
// name.
std::optional<std::vector<Program>> read_programs(const std::string& path, std::string* why) {
  auto table = read_table(path, program_columns(), why);
  if (!table) return std::nullopt;
  return programs_of(*table, path, why);
}

}  // namespace manifest
