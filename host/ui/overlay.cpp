// overlay.cpp - the on-screen display: status line, help, palette grid and
// the pixel under the mouse, drawn into the window surface over the picture.
#include "overlay.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifdef VGAFX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display.h"
#include "run.h"
#include "window_input.h"
#include "settings.h"
#include "time_control.h"
#include "view_window.h"
#include "window_views.h"

namespace host {

namespace {

// The three switches are independent. overlay_draw reads them each time it runs and returns early
// when all are off and no notice is set.
bool g_status = false, g_inspector = false, g_help = false;
// An empty string means no notice; overlay_visible tests for just that.
std::string g_notice;
// Window coordinates as last given to overlay_set_mouse. They are kept while the mouse is outside
// too, so g_mouse_in has to be tested before they are used.
int g_mouse_x = -1, g_mouse_y = -1;
bool g_mouse_in = false;

constexpr uint32_t kText = 0xFFE8E8E8u;
constexpr uint32_t kHighlight = 0xFFFFD75Au;

// --- the font -----------------------------------------------------------------
// Printable ASCII, each glyph an alpha mask of one cell.
constexpr int kFirstGlyph = 32, kGlyphs = 95;
struct Font {
  // The search for a font file and the start of SDL_ttf are tried once; a failure is remembered
  // and not repeated until overlay_shutdown resets the struct.
  bool tried_path = false;
  std::string path;
  bool ttf_ready = false;
  int for_height = 0;  // the cell height asked when the table was made
  int cell_w = 0, cell_h = 0;
  // Pixel (x, y) of glyph g is at (g * cell_h + y) * cell_w + x, so the table is valid only
  // together with the cell size it was built for.
  std::vector<uint8_t> alpha;  // kGlyphs x cell_h x cell_w
  // prepare_font sets cell_w after the table is filled and zeroes it before a rebuild, so a
  // positive width means the whole table can be read.
  bool ok() const { return cell_w > 0; }
} g_font;

std::string find_font_file() {
#ifdef VGAFX_HAVE_FONTCONFIG
  if (FcInit()) {
    std::string found;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:style=Book"));
    if (pattern) {
      // Both substitutions have to be made before FcFontMatch: they add the user's configuration
      // and the defaults to the pattern. The match is the nearest font installed, which need not
      // be the one named, hence the check of its spacing below.
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      FcChar8* file = nullptr;
      int spacing = 0;
      // Only a monospaced face fits the table of equal cells.
      if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO)
        found = reinterpret_cast<const char*>(file);
      // file points into match, so the path must be copied into found before the match is
      // destroyed.
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    }
    FcFini();  // the path is copied; nothing else of fontconfig is kept
    if (!found.empty()) return found;
  }
#endif
  for (const char* candidate :
       {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/TTF/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"}) {
    // Opening the file for reading proves that it exists and that this process may read it.
    if (FILE* f = std::fopen(candidate, "rb")) {
      std::fclose(f);
      return candidate;
    }
  }
  return "";
}

// Makes the glyph table for cells about cell_height pixels tall.
void prepare_font(int cell_height) {
  // A height that failed before also returns here, because for_height is set before the work
  // starts; a font that cannot be opened is not tried again every drawing.
  if (g_font.for_height == cell_height) return;
  g_font.for_height = cell_height;
  // Zeroed first, so that each early return below leaves ok() false and text is skipped rather
  // than read from a table of another cell size.
  g_font.cell_w = g_font.cell_h = 0;
  if (!g_font.tried_path) {
    g_font.tried_path = true;
    g_font.path = find_font_file();
    // TTF_Init is called only if SDL_ttf is not yet running, and only if there is a font to open.
    g_font.ttf_ready = !g_font.path.empty() && (TTF_WasInit() || TTF_Init() == 0);
    if (!g_font.ttf_ready) std::fprintf(stderr, "vgafx: no monospaced font found; the on-screen display has no text\n");
  }
  if (!g_font.ttf_ready) return;
  // DejaVu's line height is about 1.17 times its point size.
  TTF_Font* font = TTF_OpenFont(g_font.path.c_str(), std::max(6, cell_height * 6 / 7));
  if (!font) return;
  int w = 0, h = TTF_FontHeight(font);
  // In a monospaced face one letter's width serves for all, so "M" gives the cell width.
  if (TTF_SizeUTF8(font, "M", &w, nullptr) != 0 || w < 1 || h < 1) {
    TTF_CloseFont(font);
    return;
  }
  // Starting from zero leaves a glyph that cannot be rendered or converted as a blank cell.
  g_font.alpha.assign(static_cast<size_t>(kGlyphs) * w * h, 0);
  const SDL_Color white{255, 255, 255, 255};
  for (int g = 0; g < kGlyphs; ++g) {
    SDL_Surface* s = TTF_RenderGlyph_Blended(font, static_cast<uint16_t>(kFirstGlyph + g), white);
    if (!s) continue;
    // Converted so that the alpha is known to be the top byte of each pixel, which is all the
    // table keeps; the text colour comes in when the glyph is drawn.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) continue;
    SDL_LockSurface(argb);
    // A glyph image larger than the cell is cut here; otherwise its pixels would land in the next
    // row or the next glyph of the table.
    for (int y = 0; y < std::min(h, argb->h); ++y) {
      // The pitch counts bytes and may exceed the row's pixels, so the row is found through a byte
      // pointer.
      const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                              static_cast<long>(y) * argb->pitch);
      for (int x = 0; x < std::min(w, argb->w); ++x)
        g_font.alpha[(static_cast<size_t>(g) * h + y) * w + x] = static_cast<uint8_t>(row[x] >> 24);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
  }
  TTF_CloseFont(font);
  g_font.cell_w = w;
  g_font.cell_h = h;
}

// --- drawing --------------------------------------------------------------------

inline uint32_t mix(uint32_t under, uint32_t colour, uint32_t a) {
  uint32_t rb = ((under & 0xFF00FF) * (255 - a) + (colour & 0xFF00FF) * a) / 255;
  uint32_t g = ((under & 0x00FF00) * (255 - a) + (colour & 0x00FF00) * a) / 255;
  return 0xFF000000u | (rb & 0xFF00FF) | (g & 0x00FF00);
}

// In window pixels. A box may reach past the window's edges; fill, shade and touch clip it
// themselves.
struct Box {
  int x, y, w, h;
};

// A box wholly outside gets width or height 0, which makes the callers' loops do nothing. On a
// surface 640 wide, x 630 with w 20 becomes w 10.
Box clipped(const Surface32& s, Box b) {
  int x0 = std::max(0, b.x), y0 = std::max(0, b.y);
  int x1 = std::min(s.w, b.x + b.w), y1 = std::min(s.h, b.y + b.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// What the last drawing touched, for the window to draw the picture again
// under it: the boxes as drawn, the last ones merged when there are many.
constexpr int kMostTouched = 32;
OverlayBox g_touched[kMostTouched];
// overlay_draw sets this to 0 before anything else, so the list describes one drawing.
int g_touched_count = 0;

// Whatever writes pixels must pass its box through here, or the window will not know to restore
// the picture there. Empty boxes are dropped so that they take no slot.
void touch(const Surface32& s, Box b) {
  b = clipped(s, b);
  if (b.w <= 0 || b.h <= 0) return;
  if (g_touched_count < kMostTouched) {
    g_touched[g_touched_count++] = {b.x, b.y, b.w, b.h};
    return;
  }
  OverlayBox& last = g_touched[kMostTouched - 1];
  // The right and bottom edges are worked out before x and y move, since the old width counts from
  // the old x. {10, 10, 20, 20} joined with {0, 0, 5, 5} gives edges 30 and 30, so {0, 0, 30, 30}.
  int x1 = std::max(last.x + last.w, b.x + b.w), y1 = std::max(last.y + last.h, b.y + b.h);
  last.x = std::min(last.x, b.x);
  last.y = std::min(last.y, b.y);
  last.w = x1 - last.x;
  last.h = y1 - last.y;
}

// Each call takes a slot in g_touched. A palette of 256 cells overruns the list by itself, and the
// last box then grows to take in the rest.
void fill(const Surface32& s, Box b, uint32_t colour) {
  touch(s, b);
  b = clipped(s, b);
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) s.pixels[static_cast<long>(y) * s.pitch + x] = colour;
}

// A dark pane that the picture still shows through a little (at a quarter
// of its brightness, or an eighth).
void shade(const Surface32& s, Box b, int shift = 2) {
  touch(s, b);
  b = clipped(s, b);
  // The mask clears the bits that the shift brings in from the neighbouring channel. With shift 2
  // it is 0x3F3F3F and a channel of 200 becomes 50; with shift 3 it is 0x1F1F1F and gives 25.
  // Shading the same place twice darkens it twice.
  const uint32_t keep = (0xFFu >> shift) * 0x010101u;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) {
      uint32_t& p = s.pixels[static_cast<long>(y) * s.pitch + x];
      p = 0xFF000000u | ((p >> shift) & keep);
    }
}

// The outline lies inside the box, one pixel thick.
void frame_box(const Surface32& s, Box b, uint32_t colour) {
  fill(s, {b.x, b.y, b.w, 1}, colour);
  fill(s, {b.x, b.y + b.h - 1, b.w, 1}, colour);
  fill(s, {b.x, b.y, 1, b.h}, colour);
  fill(s, {b.x + b.w - 1, b.y, 1, b.h}, colour);
}

void draw_text(const Surface32& s, int x, int y, const char* text, uint32_t colour) {
  if (!g_font.ok()) return;
  const int cw = g_font.cell_w, ch = g_font.cell_h;
  // The whole string is recorded as one box rather than one a glyph, to spare the list.
  touch(s, {x, y, static_cast<int>(std::strlen(text)) * cw, ch});
  for (const char* p = text; *p; ++p, x += cw) {
    int g = static_cast<unsigned char>(*p) - kFirstGlyph;
    // Glyph 0 is the space, which has nothing to draw. Characters outside the table are left blank
    // too, but still take up a cell, since the loop header advances x.
    if (g <= 0 || g >= kGlyphs) continue;
    const uint8_t* mask = &g_font.alpha[static_cast<size_t>(g) * cw * ch];
    for (int gy = 0; gy < ch; ++gy) {
      int sy = y + gy;
      // Text may start or end outside the window, so rows are clipped here and columns below.
      if (sy < 0 || sy >= s.h) continue;
      for (int gx = 0; gx < cw; ++gx) {
        int sx = x + gx;
        uint8_t a = mask[gy * cw + gx];
        if (a && sx >= 0 && sx < s.w) {
          uint32_t& px = s.pixels[static_cast<long>(sy) * s.pitch + sx];
          px = mix(px, colour, a);
        }
      }
    }
  }
}

// Lines of text laid out greedily from fields, as many a line as fit.
constexpr int kMaxLines = 16;
// Counts the terminating zero, so a line holds at most 159 characters.
constexpr int kMaxLine = 160;
struct Lines {
  char text[kMaxLines][kMaxLine];
  int count = 0;
  int longest = 0;
};

// A field joins the last line if it fits after a gap of three spaces, otherwise it starts a new
// one. With max_chars 40, "frame 12" (8) and "time 0:00:01.00" (15) make 26, "speed 1x" makes 37,
// and "reached 1.00x" would make 53, so it goes to the next line.
void add_field(Lines& lines, const char* field, int max_chars) {
  int n = static_cast<int>(std::strlen(field));
  int gap = 3;
  if (lines.count > 0) {
    char* last = lines.text[lines.count - 1];
    int have = static_cast<int>(std::strlen(last));
    if (have + gap + n <= max_chars && have + gap + n < kMaxLine) {
      std::snprintf(last + have, kMaxLine - have, "%*s%s", gap, "", field);
      lines.longest = std::max(lines.longest, have + gap + n);
      return;
    }
  }
  // With kMaxLines lines in use, a field that needs a new one is dropped.
  if (lines.count == kMaxLines) return;
  std::snprintf(lines.text[lines.count++], kMaxLine, "%s", field);
  // snprintf cuts a long field, so longest counts what was stored, not what was asked; the pane's
  // width depends on it.
  lines.longest = std::max(lines.longest, std::min(n, kMaxLine - 1));
}

// Draws the lines on a shaded pane; returns its height.
int draw_pane(const Surface32& s, int x, int y, const Lines& lines, uint32_t colour, int shift = 2) {
  // Height 0 lets the caller place what comes next as if there were no pane.
  if (!g_font.ok() || lines.count == 0) return 0;
  int pad = std::max(2, g_font.cell_h / 4);
  int h = lines.count * g_font.cell_h + 2 * pad;
  // Shaded before the text, which is blended with what lies under it.
  shade(s, {x, y, lines.longest * g_font.cell_w + 2 * pad, h}, shift);
  for (int i = 0; i < lines.count; ++i) draw_text(s, x + pad, y + pad + i * g_font.cell_h, lines.text[i], colour);
  return h;
}

// The speed is a power of two: exponent 3 gives "8x", -2 gives "1/4x".
void format_speed(char* out, size_t size, int exponent) {
  if (exponent >= 0) std::snprintf(out, size, "%dx", 1 << exponent);
  else std::snprintf(out, size, "1/%dx", 1 << -exponent);
}

// Two cells are held back for the pane's padding: a window 640 wide with cells of 8 takes 78
// characters.
int max_chars(const Surface32& s) { return g_font.ok() ? std::max(8, s.w / g_font.cell_w - 2) : 8; }

// In the show: where this program stands ("program 3 of 9 - volblob") and
// how long it is still shown, counted in real time as the show counts it.
// The font holds printable ASCII only, so other characters become '-'.
void add_show_field(Lines& lines, int fit) {
  const Settings& s = settings();
  if (s.show_status.empty()) return;
  char text[kMaxLine];
  size_t n = 0;
  // Goes byte by byte through UTF-8. Continuation bytes (10xxxxxx) are skipped, so a character of
  // two or more bytes yields a single '-'.
  for (unsigned char c : s.show_status) {
    if (n + 1 >= sizeof text) break;
    if (c < 0x80) text[n++] = static_cast<char>(c);
    else if ((c & 0xC0) != 0x80) text[n++] = '-';  // the first byte of a character outside ASCII
  }
  text[n] = 0;
  if (s.show_seconds > 0) {
    // Elapsed time is cut to whole seconds: 12.9 s into a show of 60 s reads 48 s left. Past the
    // end it stays at 0.
    long long left = s.show_seconds - real_ns_since_start() / 1000000000LL;
    std::snprintf(text + n, sizeof text - n, ", %lld s left", left > 0 ? left : 0);
  }
  add_field(lines, text, fit);
}

// The timeline under the status line, as wide as the window: the frames
// since the first, the part kept lighter, the frame shown as a bright mark
// and the live frame at the right end in the highlight.
int draw_timeline_bar(const Surface32& s, int y, const TimeStatus& t) {
  // Besides having nothing to show, a single live frame would make x_of divide by zero.
  if (t.live <= 1 || t.oldest <= 0) return 0;
  const int h = std::max(4, g_font.ok() ? g_font.cell_h / 3 : 4), w = s.w;
  // Frame 1 maps to 0 and the live frame to w - 3, so that the mark, 3 pixels wide, ends at the
  // window's edge. With w 643 and live 101, frame 51 lands at 320. The product is 64-bit so that
  // long runs do not overflow it.
  auto x_of = [&](long frame) { return static_cast<int>((frame - 1) * static_cast<long long>(w - 3) / (t.live - 1)); };
  fill(s, {0, y, w, h}, 0xFF202020u);
  fill(s, {x_of(t.oldest), y + 1, w - x_of(t.oldest), h - 2}, 0xFF707070u);
  fill(s, {x_of(t.live), y, 3, h}, kHighlight);
  // Drawn last, so it covers the live mark when the newest frame is the one shown.
  fill(s, {x_of(std::min(t.frame, t.live)), y, 3, h}, kText);
  return h;
}

// Returns the height of pane and timeline together, which overlay_draw uses as the top of the
// palette.
int draw_status(const Surface32& s) {
  TimeStatus t = time_status();
  Lines lines;
  int fit = max_chars(s);
  char field[64], speed[16];
  std::snprintf(field, sizeof field, "frame %ld", t.frame);
  add_field(lines, field, fit);
  // Hundredths of a second: 83,450,000,000 ns is 8345, printed as 0:01:23.45.
  long long cs = t.program_ns / 10000000LL;
  std::snprintf(field, sizeof field, "time %lld:%02lld:%02lld.%02lld", cs / 360000, cs / 6000 % 60, cs / 100 % 60,
                cs % 100);
  add_field(lines, field, fit);
  format_speed(speed, sizeof speed, t.speed_exponent);
  std::snprintf(field, sizeof field, "speed %s", speed);
  add_field(lines, field, fit);
  if (t.paused) std::snprintf(field, sizeof field, "reached -");
  else std::snprintf(field, sizeof field, "reached %.2fx", t.speed_reached);
  add_field(lines, field, fit);
  if (t.paused) std::snprintf(field, sizeof field, "fps -");
  else std::snprintf(field, sizeof field, "%.1f fps", t.fps);
  add_field(lines, field, fit);
  add_field(lines, t.paused ? "PAUSED" : "running", fit);
  add_field(lines, recording_on() ? "REC on" : "rec off", fit);
  const ShownView& view = shown_view();
  if (view.layout != ViewLayout::Picture) {
    std::snprintf(field, sizeof field, "view %s%s", view.name, view.layout == ViewLayout::Beside ? " | picture" : "");
    add_field(lines, field, fit);
  }
  add_show_field(lines, fit);
  int h = draw_pane(s, 0, 0, lines, t.paused ? kHighlight : kText);
  return h + draw_timeline_bar(s, h, t);
}

}  // namespace

// x and y must lie within the display, as they index its pixels unchecked: rows are 640 wide for
// LineGraphics and 320 otherwise.
std::string overlay_pixel_description(int x, int y) {
  char line[kMaxLine];
  const Display& d = g_display;
  if (d.kind == DisplayKind::Mode13h) {
    int index = d.visible[y * 320 + x];
    const uint8_t* v = &d.dac[3 * index];
    std::snprintf(line, sizeof line, "x %d y %d   index %d   DAC (0-63) %d %d %d   8-bit #%02X%02X%02X", x, y, index,
                  v[0], v[1], v[2], dac_to_8bit(v[0]), dac_to_8bit(v[1]), dac_to_8bit(v[2]));
  } else if (d.kind == DisplayKind::LineGraphics) {
    int index = d.line_screen[y * 640 + x] & 15;
    const uint8_t* c = kStandard16Colours[index];
    std::snprintf(line, sizeof line, "x %d y %d   colour %d   RGB #%02X%02X%02X", x, y, index, c[0], c[1], c[2]);
  } else {
    uint32_t c = d.true_pixels[y * 320 + x];
    std::snprintf(line, sizeof line, "x %d y %d   RGB #%02X%02X%02X", x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF,
                  c & 0xFF);
  }
  return line;
}

std::string overlay_view_description(const ShownView& view, int x, int y) {
  std::string line = "view " + std::string(view.name);
  char part[kMaxLine];
  std::snprintf(part, sizeof part, "   x %d y %d", x, y);
  line += part;
  // The readings belong to the pixel at probe_x, probe_y. Until they are for the pixel asked
  // about, they are not shown, so no value appears beside the wrong position.
  if (view.probe_x != x || view.probe_y != y) return line + "   reading ...";
  // The view names its values in order, comma-separated.
  const char* names = view.reads;
  // Walks the names and the values in step. Should the names run out first, the pointer stays at
  // the terminator and the remaining values are printed without a name.
  for (int i = 0; i < view.reading_count; ++i) {
    while (*names == ',' || *names == ' ') ++names;
    const char* end = names;
    while (*end && *end != ',') ++end;
    const int length = static_cast<int>(end - names);
    const double v = view.reading[i];
    if (length == 5 && std::strncmp(names, "texel", 5) == 0 && v >= 0 && v <= 0xFFFFFF)
      std::snprintf(part, sizeof part, "   texel RGB #%06X", static_cast<unsigned>(v));  // 0xRRGGBB (view.h)
    else if (v == static_cast<double>(static_cast<long long>(v)) && v > -1e15 && v < 1e15)
      std::snprintf(part, sizeof part, "   %.*s %lld", length, names, static_cast<long long>(v));
    else std::snprintf(part, sizeof part, "   %.*s %.6g", length, names, v);
    line += part;
    names = end;
  }
  return line;
}

const std::vector<const char*>& overlay_help_lines() {
  static const std::vector<const char*> kHelp = {
      "Pause, Ctrl+P      pause / resume",
      "Ctrl+.             one frame (hold: repeat)",
      "Ctrl+,             paused: one frame back (the viewer's timeline)",
      "Shift+Ctrl+, / .   paused: a second back / forward",
      "Home, End          paused: the oldest kept / the newest frame",
      "Pause on an earlier frame: play on from it",
      "Ctrl+-  Ctrl+=     half / twice the speed",
      "Ctrl+0             normal speed",
      "Ctrl+O             status line",
      "Ctrl+I             palette and pixel (in a view: its value)",
      "Ctrl+X             the effect's views, then the picture",
      "Ctrl+Shift+X       the view beside the picture, or alone",
      "Ctrl+L             look: sharp, CRT, square",
      "Ctrl+M             CRT aperture mask",
      "Ctrl+H             this help",
      "F11, Alt+Enter     full screen",
      "F12                screenshot",
      "F9                 recording on / off",
      "Ctrl+R             save the last 30 seconds",
      "PageDown, PageUp   the show: next / previous",
      "closing            Esc; closing again ends it",
  };
  return kHelp;
}

namespace {

// A limit of 0 characters keeps add_field from joining entries on one line. Width and height are
// worked out just as draw_pane does, so the two must change together or the pane is off centre.
void draw_help(const Surface32& s) {
  Lines lines;
  for (const char* line : overlay_help_lines()) add_field(lines, line, 0);
  if (!g_font.ok()) return;
  int pad = std::max(2, g_font.cell_h / 4);
  int w = lines.longest * g_font.cell_w + 2 * pad, h = lines.count * g_font.cell_h + 2 * pad;
  draw_pane(s, (s.w - w) / 2, (s.h - h) / 2, lines, kText, 3);
}

// The pixel under the mouse in the display's own coordinates; false when the
// mouse is not over the picture.
bool pixel_under_mouse(const PictureRect& p, int* x, int* y) {
  // The size test also guards the divisions below.
  if (!g_mouse_in || p.w < 1 || p.h < 1) return false;
  int dx = g_mouse_x - p.left, dy = g_mouse_y - p.top;
  // With dx below p.w, the scaled result stays below pic_w: dx 500 in a picture drawn 960 wide
  // from 320 columns is column 166.
  if (dx < 0 || dy < 0 || dx >= p.w || dy >= p.h) return false;
  *x = static_cast<int>(static_cast<long long>(dx) * p.pic_w / p.w);
  *y = static_cast<int>(static_cast<long long>(dy) * p.pic_h / p.h);
  return true;
}

// The display's palette in 8-bit RGB, taken once a drawing.
uint8_t g_palette[256][3];
// Set by overlay_draw along with g_palette; 0 means the display has no palette.
int g_colours = 0;

uint32_t palette_colour(int index) {
  const uint8_t* c = g_palette[index & 255];
  return 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
}

// The palette as a grid in the top right corner, below the status pane.
void draw_palette(const Surface32& s, int top, int hot_index) {
  // 16 colours make a grid of 4 by 4, 256 one of 16 by 16, so the pane can be square.
  int count = g_colours, columns = count == 16 ? 4 : 16;
  // The grid takes about two fifths of the window's shorter side. At 960 x 720 that is 288 pixels:
  // cells of 18 for 256 colours, while 72 for 16 colours is held to 48.
  int cell = std::clamp(std::min(s.w, s.h) * 2 / 5 / columns, 3, 48);
  int margin = std::max(2, cell / 3);
  int size = columns * cell;
  int left = s.w - size - margin;
  top += margin;
  shade(s, {left - margin, top - margin, size + 2 * margin, size + 2 * margin});
  int gap = cell >= 6 ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    uint32_t c = palette_colour(i);
    fill(s, {left + (i % columns) * cell, top + (i / columns) * cell, cell - gap, cell - gap}, c);
  }
  if (hot_index >= 0 && hot_index < count) {
    // The white outline starts one pixel outside the cell, and where cells have a gap it runs in
    // the gap. The black one around it keeps it visible among light colours.
    Box b{left + (hot_index % columns) * cell - 1, top + (hot_index / columns) * cell - 1, cell + 1, cell + 1};
    frame_box(s, b, 0xFFFFFFFFu);
    frame_box(s, {b.x - 1, b.y - 1, b.w + 2, b.h + 2}, 0xFF000000u);
  }
}

// The pixel's line at the bottom; returns the index it shows (or -1).
int draw_pixel_line(const Surface32& s, const PictureRect& p) {
  int x, y;
  char line[kMaxLine];
  int index = -1;
  uint32_t colour = 0;
  int which = kPicturePanel;
  const ViewPanels* panels = sdl_window_view_panels();
  bool over = pixel_under_mouse(p, &x, &y);
  // Two steps: pixel_under_mouse gives a point in the whole picture shown, then panel_point turns
  // it into a panel and the coordinates within that panel.
  if (over && panels) over = panel_point(*panels, x, y, &which, &x, &y);
  if (panels && (!over || which != kViewPanel)) view_probe(-1, -1);  // no reading wanted
  if (!over) {
    std::snprintf(line, sizeof line, "move the mouse over the picture");
  } else if (which == kViewPanel) {
    const ShownView& view = shown_view();
    // Asked for before the text is made; overlay_view_description says "reading ..." until values
    // for this pixel are there.
    view_probe(x, y);
    std::snprintf(line, sizeof line, "%s", overlay_view_description(view, x, y).c_str());
    const uint8_t* c = view.rgb + (static_cast<long>(y) * view.width + x) * 3;
    colour = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
  } else {
    std::snprintf(line, sizeof line, "%s", overlay_pixel_description(x, y).c_str());
    if (g_display.kind == DisplayKind::Mode13h) {
      index = g_display.visible[y * 320 + x];
      colour = palette_colour(index);
    } else if (g_display.kind == DisplayKind::LineGraphics) {
      index = g_display.line_screen[y * 640 + x] & 15;
      colour = palette_colour(index);
    } else {
      colour = 0xFF000000u | g_display.true_pixels[y * 320 + x];
    }
  }
  // Comes after the lookup, so that without a font the palette still marks the right cell.
  if (!g_font.ok()) return index;
  Lines lines;
  add_field(lines, line, kMaxLine);
  int pad = std::max(2, g_font.cell_h / 4);
  int h = g_font.cell_h + 2 * pad;
  // A colour that was looked up has its alpha set, so even black is not 0 and gets a swatch; 0
  // means that there is no pixel to show.
  int swatch = index >= 0 || colour ? g_font.cell_h : 0;
  int y0 = s.h - h;
  draw_pane(s, swatch ? swatch + pad : 0, y0, lines, kText);
  if (swatch) {
    shade(s, {0, y0, swatch + pad, h});
    fill(s, {pad, y0 + pad, swatch - pad, swatch}, colour);
  }
  return index;
}

// The notice at the bottom, above the inspector's pixel line, cut to the
// window's width.
void draw_notice(const Surface32& s) {
  if (!g_font.ok()) return;
  Lines lines;
  // Cut to what add_field can store as well as to the window.
  std::string line = g_notice.substr(0, static_cast<size_t>(std::min(max_chars(s), kMaxLine - 1)));
  add_field(lines, line.c_str(), kMaxLine);
  int pad = std::max(2, g_font.cell_h / 4);
  int h = g_font.cell_h + 2 * pad;
  // Raised by one pane when the inspector is on; h follows the same formula as in draw_pixel_line,
  // so the two panes meet without overlapping.
  draw_pane(s, 0, s.h - h * (g_inspector ? 2 : 1), lines, kHighlight, 3);
}

}  // namespace

void overlay_toggle_status() { g_status = !g_status; }
void overlay_toggle_inspector() {
  g_inspector = !g_inspector;
  if (!g_inspector) view_probe(-1, -1);  // the view is read no more
}
void overlay_toggle_help() { g_help = !g_help; }
bool overlay_visible() { return g_status || g_inspector || g_help || !g_notice.empty(); }
void overlay_set_notice(const std::string& line) { g_notice = line; }

// Returns whether the overlay needs drawing again: the mouse affects only the inspector, so a move
// with it off returns false.
bool overlay_set_mouse(int x, int y, bool in_window) {
  bool changed = x != g_mouse_x || y != g_mouse_y || in_window != g_mouse_in;
  g_mouse_x = x;
  g_mouse_y = y;
  g_mouse_in = in_window;
  return changed && g_inspector;
}

// Copies at most most boxes, in the order they were drawn, from the latest overlay_draw.
int overlay_touched(OverlayBox* out, int most) {
  int n = std::min(most, g_touched_count);
  std::copy(g_touched, g_touched + n, out);
  return n;
}

void overlay_draw(const Surface32& s, const PictureRect& picture) {
  // Reset before the early return, so that a hidden overlay reports no boxes.
  g_touched_count = 0;
  if (!overlay_visible()) return;
  // Cells about a fortieth of the window tall, never below legible.
  prepare_font(std::clamp(s.h / 40, 12, 40));
  // 0 without the status pane, which puts the palette at the top edge.
  int below_status = g_status ? draw_status(s) : 0;
  if (g_inspector) {
    // Must come before draw_pixel_line, whose swatch takes its colour from g_palette.
    g_colours = display_palette_rgb(g_palette);
    int hot = draw_pixel_line(s, picture);
    if (g_colours == 0) {
      Lines note;
      add_field(note, "true colour: no palette", kMaxLine);
      int pad = g_font.ok() ? std::max(2, g_font.cell_h / 4) : 0;
      // Right-aligned by the width that draw_pane will give the pane.
      draw_pane(s, s.w - note.longest * g_font.cell_w - 2 * pad, below_status, note, kText);
    } else {
      draw_palette(s, below_status, hot);
    }
  }
  // Help and notice come last, so they lie over the other panes.
  if (g_help) draw_help(s);
  if (!g_notice.empty()) draw_notice(s);
}

void overlay_shutdown() {
  if (TTF_WasInit()) TTF_Quit();
  // Back to the initial state: a later drawing would look for the font and build its table anew.
  g_font = Font{};
}

}  // namespace host
