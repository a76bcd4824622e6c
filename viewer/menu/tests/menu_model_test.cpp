// The menu's model: the manifest read into entries, the arrow-key moves
// through the grid and the command row, and the layout the mouse hits.
#include "menu_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// mkstemp replaces the X's in place, so the path has to be a writable array, and the file it
// creates is then reopened by name. The temporary stream closes at the end of its statement, so
// the text is written out before the path is returned. The caller unlinks the file.
std::string write_manifest(const std::string& text) {
  char path[] = "/tmp/vgafx-menu-test-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  std::ofstream(path) << text;
  return path;
}

menu::Menu manifest_menu() {
  std::string error;
  auto m = menu::load_menu(std::string(VGAFX_SOURCE_DIR) + "/programs.tsv", &error);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not compile
  // in a function with a result. After a failure the calling test goes on with an empty menu.
  EXPECT_TRUE(m) << error;
  return m ? *m : menu::Menu{};
}

TEST(MenuManifest, TheCollectionsProgramsInOrderThenTheCommands) {
  menu::Menu m = manifest_menu();
  ASSERT_EQ(m.programs, 9);
  // Fatal, because the checks below index up to entry 11 and would read past the end of a shorter
  // vector.
  ASSERT_EQ(m.entries.size(), 12u);
  EXPECT_EQ(m.entries[0].name, "flatblob");
  EXPECT_EQ(m.entries[2].name, "volblob");
  EXPECT_EQ(m.entries[8].name, "lightbump");
  EXPECT_EQ(m.entries[7].keys, "Esc ends it; other keys do nothing");
  EXPECT_NE(m.entries[2].line.find("marching cubes"), std::string::npos);
  EXPECT_EQ(m.entries[9].kind, menu::Kind::Show);
  EXPECT_EQ(m.entries[10].kind, menu::Kind::Gallery);
  EXPECT_EQ(m.entries[11].kind, menu::Kind::Data);
  EXPECT_EQ(menu::find_entry(m, "volblob"), 2);
  EXPECT_EQ(menu::find_entry(m, "nosuch"), -1);
}

TEST(MenuManifest, ColumnsAreFoundByTheHeadersNames) {
  // The header puts keys first and adds a column nobody asked for, so reading by position would
  // give wrong values. The comment and the blank line must not become rows, and only the last row
  // ends in CRLF.
  std::string path = write_manifest(
      "# comment\nkeys\tname\textra\tline\nany key\talpha\t-\tthe first\n\n"
      "Esc\tbeta\t-\tthe second\r\n");
  std::string error;
  auto m = menu::load_menu(path, &error);
  // Removed before the assertion, since a failing ASSERT leaves the test at once.
  unlink(path.c_str());
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->programs, 2);
  EXPECT_EQ(m->entries[1].name, "beta");
  EXPECT_EQ(m->entries[1].line, "the second");  // the CR of a CRLF file is not part of it
  EXPECT_EQ(m->entries[0].keys, "any key");
}

TEST(MenuManifest, UnusableManifestsAreRefusedWithAReason) {
  struct Case {
    const char* text;
    const char* said;
  } cases[] = {
      {"name\tline\n", "the header row needs"},
      {"name\tline\tkeys\n", "names no program"},
      {"nom\tline\tkeys\nalpha\tx\ty\n", "the header row needs"},
      {"name\tline\tkeys\nalpha\tthe line\n", ":2: the row has too few columns"},
      {"name\tline\tkeys\n\tthe line\tkeys\n", ":2: the row has too few columns"},
  };
  for (const Case& c : cases) {
    std::string path = write_manifest(c.text);
    std::string error;
    EXPECT_FALSE(menu::load_menu(path, &error)) << c.text;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.text << " said: " << error;
    unlink(path.c_str());
  }
  std::string error;
  EXPECT_FALSE(menu::load_menu("/nonexistent/programs.tsv", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// A menu of P programs and the three commands.
menu::Menu menu_of(int programs) {
  // Keeps load_menu's order, programs first and then the commands, which move relies on. The texts
  // do not matter to it.
  menu::Menu m;
  for (int i = 0; i < programs; ++i) m.entries.push_back({menu::Kind::Program, std::to_string(i), "", ""});
  m.programs = programs;
  for (auto kind : {menu::Kind::Show, menu::Kind::Gallery, menu::Kind::Data}) m.entries.push_back({kind, "", "", ""});
  return m;
}

TEST(MenuMoves, ArrowsWalkTheGridAndTheCommandRow) {
  using S = menu::Step;
  // To trace one case, {9, 7, Down, 10}: 7 + 3 is past the grid, column 1 scales to command 1 * 3
  // / 3 = 1, and 9 + 1 = 10. In {5, 6, Up, 4}, command 1 gives column 1 of the last row, 3 + 1 =
  // 4.
  struct Case {
    int programs, from;
    S step;
    int to;
  } cases[] = {
      // nine programs: 0 1 2 / 3 4 5 / 6 7 8, then the commands 9 10 11
      {9, 0, S::Right, 1},
      {9, 1, S::Right, 2},
      {9, 2, S::Right, 2},  // stops at the row's end
      {9, 3, S::Left, 3},
      {9, 4, S::Left, 3},
      {9, 0, S::Up, 0},
      {9, 1, S::Down, 4},
      {9, 5, S::Up, 2},
      {9, 6, S::Down, 9},
      {9, 7, S::Down, 10},
      {9, 8, S::Down, 11},
      {9, 9, S::Up, 6},
      {9, 10, S::Up, 7},
      {9, 11, S::Up, 8},
      {9, 9, S::Left, 9},
      {9, 9, S::Right, 10},
      {9, 11, S::Right, 11},
      {9, 10, S::Down, 10},
      {9, 2, S::Down, 5},
      {9, 2, S::Left, 1},
      // a short last row: 0 1 2 / 3 4, commands 5 6 7
      {5, 4, S::Right, 4},
      {5, 2, S::Down, 7},
      {5, 1, S::Down, 4},
      {5, 7, S::Up, 2},
      {5, 6, S::Up, 4},
      {5, 5, S::Up, 3},
      // a selection out of range starts again at the first entry
      {9, 12, S::Left, 0},
      {9, -1, S::Down, 0},
  };
  for (const Case& c : cases) {
    menu::Menu m = menu_of(c.programs);
    EXPECT_EQ(menu::move(m, c.from, c.step), c.to)
        << c.programs << " programs, from " << c.from << " step " << static_cast<int>(c.step);
  }
}

TEST(MenuLayout, TilesFitTheMenuAndDoNotOverlap) {
  menu::Menu m = manifest_menu();
  menu::Layout l = menu::layout(m);
  ASSERT_EQ(l.tiles.size(), m.entries.size());
  for (size_t i = 0; i < l.tiles.size(); ++i) {
    const menu::Rect& a = l.tiles[i];
    EXPECT_GE(a.x, 4) << i;  // room for the selection frame around it
    EXPECT_GE(a.y, 4) << i;
    EXPECT_LE(a.x + a.w, menu::kWidth - 4) << i;
    EXPECT_LE(a.y + a.h, l.keys_line.y) << i;
    for (size_t j = i + 1; j < l.tiles.size(); ++j) {
      const menu::Rect& b = l.tiles[j];
      // Two tiles are apart when a gap separates them on at least one axis. The 8 is twice the 4
      // pixels that draw_selection reaches outside a tile; the layout leaves 15 across and at
      // least 10 down.
      bool apart = a.x + a.w + 8 <= b.x || b.x + b.w + 8 <= a.x || a.y + a.h + 8 <= b.y || b.y + b.h + 8 <= a.y;
      EXPECT_TRUE(apart) << "tiles " << i << " and " << j << " leave no room for the selection frame";
    }
  }
  // With nine programs the line starts at 652 + 36 + 6 = 694, so 20 pixels of text end at 714 of
  // 720.
  EXPECT_LE(l.keys_line.y + 20, menu::kHeight);
}

TEST(MenuLayout, ThePointUnderTheMouseNamesItsEntry) {
  menu::Menu m = manifest_menu();
  menu::Layout l = menu::layout(m);
  for (size_t i = 0; i < l.tiles.size(); ++i) {
    const menu::Rect& t = l.tiles[i];
    EXPECT_EQ(menu::entry_at(l, t.x, t.y), static_cast<int>(i));
    // Rect::contains leaves out the right and bottom edges, so x + w - 1 is the last column
    // inside, and x + w already lies in the margin and must hit nothing.
    EXPECT_EQ(menu::entry_at(l, t.x + t.w - 1, t.y + t.h - 1), static_cast<int>(i));
    EXPECT_EQ(menu::entry_at(l, t.x + t.w, t.y), -1) << "right of tile " << i;
    EXPECT_EQ(menu::entry_at(l, t.x - 1, t.y), -1) << "left of tile " << i;
  }
  EXPECT_EQ(menu::entry_at(l, 0, 0), -1);
  // This point is at y = 699, below the command row, which ends at 688.
  EXPECT_EQ(menu::entry_at(l, l.keys_line.x + 5, l.keys_line.y + 5), -1);
}

}  // namespace
