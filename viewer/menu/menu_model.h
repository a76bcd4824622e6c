// menu_model.h - what the menu shows and how the keys and the mouse move
// through it, without SDL (tested in process).
//
//   std::string error;
//   auto menu = menu::load_menu("programs.tsv", &error);   // nine tiles + extras
//   int next = menu::move(menu->entries.size(), current, menu::Step::Right);
//   int hit = menu::entry_at(menu::layout(menu->entries.size()), x, y);
//
// The entries are the manifest's programs in its order, laid out three to a
// row, followed by one row of commands (the show, the gallery, data). The
// layout is in the menu's own coordinates (kWidth x kHeight), which the
// window scales to its size.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace menu {

enum class Kind { Program, Show, Gallery, Data };

struct Entry {
  Kind kind = Kind::Program;
  std::string name;  // the program, or the command's word
  std::string line;  // what it is, in one line
  std::string keys;  // the keys it listens to (programs only)
};

struct Menu {
  std::vector<Entry> entries;
  int programs = 0;  // entries [0, programs) are programs, the rest commands
};

// Reads the manifest (tab-separated, '#' comments, a header row starting with
// "name"); every row needs the name, line and keys columns. nullopt with a
// one-line *error when the file cannot be read, a row is short or it names no
// program.
std::optional<Menu> load_menu(const std::string& manifest_path, std::string* error);

// The entry of the given name, or -1.
int find_entry(const Menu& m, const std::string& name);

// Arrow keys. Programs form a grid of kColumns; the commands one row below
// it. Moves stop at the edges; down from the grid's last row goes to the
// command under it (or the last one), up from a command to the grid's last
// full column above it.
enum class Step { Left, Right, Up, Down };
inline constexpr int kColumns = 3;
int move(const Menu& m, int current, Step step);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

inline constexpr int kWidth = 960, kHeight = 720;

struct Layout {
  std::vector<Rect> tiles;  // one a program entry, then one a command
  Rect title, keys_line, detail;
};
Layout layout(const Menu& m);

// The entry under a point of the menu's coordinates, or -1.
int entry_at(const Layout& l, int x, int y);

}  // namespace menu
