// menu_model.cpp - the menu's entries from the manifest, its arrow-key moves
// and its layout.
#include "menu_model.h"

#include <algorithm>

#include "manifest.h"

namespace menu {
namespace {

// The commands after the programs, with what a user gets from each.
void add_commands(Menu* m) {
  // The order of these pushes is the order of the command row from left to right. The keys stay
  // empty because the detail text reads them for programs only.
  m->entries.push_back({Kind::Show, "show",
                        "the programs one after another in this window; PageDown and PageUp go to the next or "
                        "the previous one, closing the window twice ends the show",
                        ""});
  m->entries.push_back({Kind::Gallery, "gallery",
                        "writes an animated GIF and a still of each program, and index.html, into gallery/ "
                        "(headless; the terminal shows the progress)",
                        ""});
  m->entries.push_back({Kind::Data, "data",
                        "writes every program's generated data folder (data/NAME): what a folder lacks of its "
                        "generated set is written, files already there are kept and named "
                        "(./vgafx data --force replaces them)",
                        ""});
}

}  // namespace

std::optional<Menu> load_menu(const std::string& manifest_path, std::string* error) {
  auto table = manifest::read_table(manifest_path, {"name", "line", "keys"}, error);
  if (!table) return std::nullopt;
  Menu m;
  for (size_t r = 0; r < table->rows.size(); ++r)
    m.entries.push_back({Kind::Program, table->value(r, "name"), table->value(r, "line"), table->value(r, "keys")});
  // Counted before the commands are appended: move and layout tell programs from commands by this
  // index, not by kind.
  m.programs = static_cast<int>(m.entries.size());
  add_commands(&m);
  return m;
}

// The first match wins and programs come first, so a program named like a command would be found
// instead of it.
int find_entry(const Menu& m, const std::string& name) {
  for (size_t i = 0; i < m.entries.size(); ++i)
    if (m.entries[i].name == name) return static_cast<int>(i);
  return -1;
}

int move(const Menu& m, int current, Step step) {
  const int programs = m.programs;
  const int commands = static_cast<int>(m.entries.size()) - programs;
  // Rounded up so that a partly filled last row counts: 5 programs give (5 + 2) / 3 = 2 rows.
  const int rows = (programs + kColumns - 1) / kColumns;
  // An index outside the entries restarts at 0 whatever the step. An empty menu gives 0 as well,
  // which is then no valid entry.
  if (current < 0 || current >= static_cast<int>(m.entries.size())) return 0;
  if (current < programs) {
    const int col = current % kColumns;
    switch (step) {
      case Step::Left: return col > 0 ? current - 1 : current;
      case Step::Right: return col < kColumns - 1 && current + 1 < programs ? current + 1 : current;
      case Step::Up: return current >= kColumns ? current - kColumns : current;
      case Step::Down:
        if (current + kColumns < programs) return current + kColumns;
        if (commands == 0) return current;
        // Scales the column to the number of commands: column 2 leads to command 2 of three, but
        // to 2 * 2 / 3 = 1 of two. A tile above a hole in the short last row comes here too.
        return programs + std::min(col * commands / kColumns, commands - 1);
    }
    return current;
  }
  const int command = current - programs;
  switch (step) {
    case Step::Left: return command > 0 ? current - 1 : current;
    case Step::Right: return command < commands - 1 ? current + 1 : current;
    case Step::Down: return current;
    case Step::Up: {
      if (programs == 0) return current;
      // The reverse scaling. There is at least one command here, since current lies past the
      // programs, so the division is defined.
      const int col = std::min(command * kColumns / commands, kColumns - 1);
      // With 5 programs, command 2 starts at 3 + 2 = 5, which is no program, and the loop goes up
      // a row to 2.
      int above = (rows - 1) * kColumns + col;
      while (above >= programs) above -= kColumns;  // the last row is short
      return above;
    }
  }
  return current;
}

Layout layout(const Menu& m) {
  constexpr int kMargin = 15, kGap = 10, kTop = 50, kTileW = 300, kTileH = 190, kCommandH = 36;
  Layout l;
  l.title = {kMargin, 8, kWidth - 2 * kMargin, 34};
  const int rows = (m.programs + kColumns - 1) / kColumns;
  for (int i = 0; i < m.programs; ++i) {
    const int col = i % kColumns, row = i / kColumns;
    l.tiles.push_back({kMargin + col * (kTileW + kMargin), kTop + row * (kTileH + kGap), kTileW, kTileH});
  }
  const int commands = static_cast<int>(m.entries.size()) - m.programs;
  const int command_y = kTop + rows * (kTileH + kGap) + 2;
  const int span = kWidth - 2 * kMargin;
  for (int j = 0; j < commands; ++j) {
    // Computed inside the loop so that a menu without commands does not divide by zero. Three
    // commands get (930 - 30) / 3 = 300, the width of a program tile.
    const int w = (span - (commands - 1) * kMargin) / commands;
    l.tiles.push_back({kMargin + j * (w + kMargin), command_y, w, kCommandH});
  }
  l.keys_line = {kMargin, command_y + kCommandH + 6, span, kHeight - (command_y + kCommandH + 6)};
  // Covers the second and third columns, without the gap below the last row; MenuView::detail_pane
  // shifts or narrows it when the selection is in another column.
  l.detail = {kMargin + kTileW + kMargin, kTop, 2 * kTileW + kMargin, rows * (kTileH + kGap) - kGap};
  return l;
}

// A tile's index is its entry's index because layout pushes them in entry order. Points in the
// gaps give -1.
int entry_at(const Layout& l, int x, int y) {
  for (size_t i = 0; i < l.tiles.size(); ++i)
    if (l.tiles[i].contains(x, y)) return static_cast<int>(i);
  return -1;
}

}  // namespace menu
