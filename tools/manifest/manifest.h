// manifest.h - programs.tsv, the collection's one list of programs, read by
// the names of its header row (the columns may come in any order; a column
// not asked for is ignored). Everything else that needs the list (the
// entry point, the site, the tests, CMake) reads what vgafx-manifest writes
// from it at configure time (manifest_formats.h).
//
//   std::string why;
//   auto programs = manifest::read_programs("programs.tsv", &why);   // nullopt: why says where
//   for (const manifest::Program& p : *programs) use(p.name, p.clip.first, p.line);
//
//   auto table = manifest::read_table(path, {"name", "line"}, &why); // only those columns
//   table->value(row, "line");
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace manifest {

// The rows of the file with the columns of its header row. Comment lines
// (#...) and empty lines are skipped; a row ending in \r loses it.
struct Table {
  std::vector<std::string> columns;            // as the header names them, in its order
  std::vector<std::vector<std::string>> rows;  // each as long as the header, at least
  int column(const std::string& name) const;   // -1: no such column
  const std::string& value(size_t row, const std::string& column_name) const;
};

// nullopt (with why) when the file cannot be read, the header lacks one of
// the needed columns, a row is shorter than the last needed column or has
// an empty first needed column, or no row follows the header.
std::optional<Table> read_table(const std::string& path, const std::vector<std::string>& needed, std::string* why);
std::optional<Table> parse_table(std::istream& in, const std::string& path, const std::vector<std::string>& needed,
                                 std::string* why);

// The gallery's clip of a program: frames first..last, still among them.
struct Clip {
  long first = 0, last = 0, still = 0;
};

// One program, every column of the file's header (its comment says what each holds).
struct Program {
  std::string name, subsystem, screen, end, harmless;
  long settle = 0, still = 0;
  Clip clip;
  std::string clip_keys;  // "-": none
  std::string line, keys;
};

// The column names a Program is read from, in the file's order.
const std::vector<std::string>& program_columns();

// Every program, the numbers checked (a clip is FIRST-LAST@STILL with
// 1 <= FIRST <= STILL <= LAST; settle and still are whole numbers).
std::optional<std::vector<Program>> read_programs(const std::string& path, std::string* why);
std::optional<std::vector<Program>> programs_of(const Table& table, const std::string& path, std::string* why);

}  // namespace manifest
