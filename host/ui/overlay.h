// overlay.h - the on-screen display of the window: a status line, the help,
// the palette and the pixel under the mouse, drawn over the picture after it
// has been scaled into the window surface. Nothing here touches the display's
// own image, so captures, screenshots (F12) and recordings never show it.
//
//   overlay_toggle_status();                     // the keys
//   overlay_set_mouse(x, y);                     // window coordinates
//   if (overlay_visible()) overlay_draw(surface, picture);
//
// Text is drawn with SDL2_ttf from a monospaced font found through fontconfig
// or at the usual places of the Debian font package; its glyphs are rendered
// once per size into a table, so drawing a frame allocates nothing. Without a
// font the overlay still draws its swatches, only without text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Surface32 {
  uint32_t* pixels;
  int pitch;  // in pixels
  int w, h;
};

// Where the display's picture lies in the window.
struct PictureRect {
  int left, top, w, h;
  int pic_w, pic_h;  // the display's own size
};

void overlay_toggle_status();
void overlay_toggle_inspector();
void overlay_toggle_help();
bool overlay_visible();
// One line of the viewer's own over the bottom of the picture (a rebuild
// that failed, a run that could not be continued); empty: none.
void overlay_set_notice(const std::string& line);
// The mouse moved; true when the overlay needs drawing again.
bool overlay_set_mouse(int x, int y, bool in_window);

// Draws what is switched on. The caller has just drawn the picture.
void overlay_draw(const Surface32& surface, const PictureRect& picture);
// The boxes of the surface the last overlay_draw drew into (at most most of
// them; their number is returned), so that the next frame draws the picture
// again under them and clears them outside it, not the whole window.
struct OverlayBox {
  int x, y, w, h;
};
int overlay_touched(OverlayBox* out, int most);
void overlay_shutdown();
// The inspector's line about pixel (x, y) of the display as it is now: its
// place, its colour number and value, each number with its unit (the DAC's
// 6-bit values in decimal, 8-bit RGB in hex).
std::string overlay_pixel_description(int x, int y);
// The inspector's line about point (x, y) of a view shown (view_window.h):
// the view, the point and the view's reading there, each value named as the
// view names it ("field 0.53"); "reading ..." until the reading of that point
// has come.
struct ShownView;
std::string overlay_view_description(const ShownView& view, int x, int y);
// The lines of the Ctrl+H help, every host key of the window with what it does.
const std::vector<const char*>& overlay_help_lines();

}  // namespace host
