// window_sdl.cpp - the window backend: an SDL2 window showing the display.
//
// 320 x 200 is shown at 4:3 (pixels 1.2 times as tall as wide), 640 x 480 at
// 4:3 with square pixels, scaled to fit the window, centred with black bars.
// Scaling is sharp: the picture is the largest whole-number enlargement of
// its width that fits, each picture pixel a block of whole window pixels;
// for 4:3 the rows are repeated in a fixed pattern (at 4x each picture row is
// 5, 5, 5, 5 and 4 window rows), and nothing is blended. Only a window too
// small for the picture's own size shrinks it, blending neighbours. The
// host scales on the CPU straight into the window surface and skips frames
// that show nothing new, which keeps a paced program's window cheap.
// Alt+Enter and F11 toggle full screen, F12 saves a screenshot, F9 starts and
// stops a recording, Ctrl+R saves the last 30 seconds; Pause and a few Ctrl
// combinations hold, step and speed program time, switch the on-screen
// display and the look. Those keys never reach the program. The CRT look
// (crt.h) and the on-screen display (overlay.h) draw into the same window
// surface. With the show's control file set, PageDown and PageUp ask for
// the next or previous program.
//
// A close of the window is one user action, however many events carry it
// (the window's close event and the quit event that follows it). A display
// that goes away (the X server dies, another client destroys the window)
// ends the program through display_lost(): Xlib's handlers are replaced, as
// their defaults exit through the exit handlers back into the dead display.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "crt.h"
#include "display.h"
#include "window_sdl.h"
#include "run.h"
#include "window_input.h"
#include "window_backend.h"
#include "platform.h"
#include "overlay.h"
#include "time_control.h"

namespace host {

namespace {

constexpr int kLargestSide = 8192;  // the scaler's tables: no picture wider or taller

SDL_Window* g_window = nullptr;
bool g_quit_is_echo = false;   // the next SDL_QUIT repeats the close just seen
WindowGeometry g_windowed;     // the last place and size out of full screen
int g_pic_w = 0, g_pic_h = 0;  // the picture of the display kind shown
bool g_video_ready = false;
bool g_video_failed = false;
bool g_fullscreen = false;
bool g_force_redraw = true;
uint32_t g_argb[640 * 480];         // the display as ARGB
const uint32_t* g_source = g_argb;  // what is shown: g_argb, or a picture the viewer drew
Look g_look = Look::Sharp;
bool g_aperture_mask = false;
CrtLook g_crt;
PictureRect g_picture{};      // where the picture was drawn last
bool g_swallow_text = false;  // the text of a host key that SDL also sends

// What the window shows now, in the display's own terms, so that an
// unchanged display costs one comparison and nothing else.
struct Shown {
  DisplayKind kind = DisplayKind::Text;
  uint8_t visible[64000];
  uint8_t dac[768];
  uint8_t line_screen[640 * 480];
  uint32_t true_pixels[64000];
} g_shown;

void remember_shown() {
  const Display& d = g_display;
  g_shown.kind = d.kind;
  if (d.kind == DisplayKind::Mode13h) {
    std::memcpy(g_shown.visible, d.visible, sizeof d.visible);
    std::memcpy(g_shown.dac, d.dac, sizeof d.dac);
  } else if (d.kind == DisplayKind::LineGraphics) {
    std::memcpy(g_shown.line_screen, d.line_screen, sizeof d.line_screen);
  } else if (d.kind == DisplayKind::TrueColour) {
    std::memcpy(g_shown.true_pixels, d.true_pixels, sizeof d.true_pixels);
  }
}

// For each window coordinate: the picture pixel it starts in, the next one,
// and the weight (0-256) of the next one; 0 for a window pixel inside one.
struct Tap {
  int first, second, weight;
};
Tap g_column_taps[8192], g_row_taps[8192];
int g_taps_w = 0, g_taps_h = 0, g_taps_pic_w = 0, g_taps_pic_h = 0;
uint32_t g_scaled_rows[2][8192];

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VGAFX_WITH_X11)
Window g_x_window = 0;  // the X window of g_window, 0 when none

int on_x_io_error(::Display*) { display_lost(); }

// Errors on our window mean another client destroyed it; others are
// requests SDL can do without, and are let pass rather than end the run.
int on_x_error(::Display*, XErrorEvent* e) {
  bool ours = g_x_window && e->resourceid == g_x_window;
  if (ours && (e->error_code == BadWindow || e->error_code == BadDrawable)) display_lost();
  return 0;
}

void watch_the_x_display() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(g_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_x_window = info.info.x11.window;
  XSetIOErrorHandler(on_x_io_error);
  XSetErrorHandler(on_x_error);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void on_system_event(const SDL_SysWMmsg* msg) {
  if (msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = msg->msg.x11.event;
  if (e.type == DestroyNotify && g_x_window && e.xdestroywindow.window == g_x_window) display_lost();
}
#else
void watch_the_x_display() {}
void on_system_event(const SDL_SysWMmsg*) {}
#endif

bool init_video() {
  if (g_video_ready) return true;
  if (g_video_failed) return false;
  // Nothing to open when no display is named (and no driver was asked for);
  // trying would only make the system libraries complain on the terminal.
  auto named = [](const char* v) {
    const char* s = std::getenv(v);
    return s && *s;
  };
  if (!named("SDL_VIDEODRIVER") && !named("DISPLAY") && !named("WAYLAND_DISPLAY")) {
    g_video_failed = true;
    return false;
  }
  if (!named("SDL_VIDEODRIVER") && !named("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "x11", 1);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The window surface goes straight to the display (shared memory on X11);
  // a GL path would only add a texture upload per frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    g_video_failed = true;
    return false;
  }
  // With no display SDL falls back to drivers that show nothing; unless the
  // user asked for one of them, that is no display at all.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy")) &&
      !(asked && !SDL_strcasecmp(asked, driver))) {
    SDL_Quit();
    g_video_failed = true;
    return false;
  }
  g_video_ready = true;
  return true;
}

int fit_scale(int base_w, int base_h) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 2;
  int s = 1;
  while (base_w * (s + 1) <= mode.w * 9 / 10 && base_h * (s + 1) <= mode.h * 9 / 10) ++s;
  return s;
}

// The scale asked for, or the largest that fits the screen and the scaler
// when it is larger, with a note: a window larger than either would show
// nothing of the picture, or only a part of it.
int usable_scale(int asked, int base_w, int base_h) {
  int most = 1;
  SDL_DisplayMode mode;
  bool screen_known = SDL_GetDesktopDisplayMode(0, &mode) == 0;
  auto fits = [&](int s) {
    if (base_w * s > kLargestSide || base_h * s > kLargestSide) return false;
    return !screen_known || (base_w * s <= mode.w && base_h * s <= mode.h);
  };
  while (most < asked && fits(most + 1)) ++most;
  if (most < asked) {
    if (screen_known)
      std::fprintf(stderr, "vgafx: scale %d does not fit the %d x %d screen; using %d\n", asked, mode.w, mode.h, most);
    else std::fprintf(stderr, "vgafx: scale %d is too large; using %d\n", asked, most);
  }
  return most;
}

// In the terms SDL_CreateWindow takes them: the position is the window
// manager's frame (where the window opens), the size the picture's area, so
// that a window opened at the geometry written comes back to the same place.
void remember_windowed_geometry() {
  if (!g_window || g_fullscreen) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right);  // 0s without a frame
  SDL_GetWindowPosition(g_window, &g_windowed.x, &g_windowed.y);
  g_windowed.x -= left;
  g_windowed.y -= top;
  SDL_GetWindowSize(g_window, &g_windowed.w, &g_windowed.h);
}

// VGAFX_WINDOW_OUT: where the window was, for the next program to open there.
void write_window_geometry() {
  const std::string& file = settings().window_out_file;
  if (file.empty() || g_windowed.w == 0) return;
  WindowGeometry g = g_windowed;
  g.fullscreen = g_fullscreen;
  write_text_file(file, format_window_geometry(g) + "\n");
}

void set_fullscreen(bool on) {
  if (on) remember_windowed_geometry();
  g_fullscreen = on;
  SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  g_force_redraw = true;
}

void fill_argb() { display_to_argb(g_display, g_argb); }

// Which picture pixels window pixel o of out takes, for each o. Blended, a
// window pixel that straddles two picture pixels mixes them by their share;
// whole, it is the picture pixel it starts in.
void make_taps(Tap* taps, int out, int in, bool blended) {
  for (int o = 0; o < out; ++o) {
    // Window pixel o covers picture coordinates [o, o + 1) * in / out.
    long long start = static_cast<long long>(o) * in, end = static_cast<long long>(o + 1) * in;
    int first = static_cast<int>(start / out);
    long long boundary = static_cast<long long>(first + 1) * out;  // where picture pixel first ends
    if (!blended || end <= boundary || first + 1 >= in) {
      taps[o] = {first, first, 0};
    } else {
      int weight = static_cast<int>((end - boundary) * 256 / in);
      taps[o] = {first, first + 1, weight};
    }
  }
}

inline uint32_t blend(uint32_t a, uint32_t b, int w) {
  if (w == 0) return a;
  uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
  uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
  return 0xFF000000u | (rb & 0xFF00FF) | (g & 0x00FF00);
}

bool g_columns_exact = false;  // every window column inside one picture column

void scale_row(const uint32_t* source, uint32_t* out, int w) {
  if (g_columns_exact && w % g_pic_w == 0) {
    int k = w / g_pic_w;  // a whole-number enlargement: each pixel k times
    for (int x = 0; x < g_pic_w; ++x, out += k)
      for (int i = 0; i < k; ++i) out[i] = source[x];
    return;
  }
  if (g_columns_exact) {
    for (int x = 0; x < w; ++x) out[x] = source[g_column_taps[x].first];
    return;
  }
  for (int x = 0; x < w; ++x) {
    const Tap& t = g_column_taps[x];
    out[x] = blend(source[t.first], source[t.second], t.weight);
  }
}

// out = a + (b - a) * w / 256 for every channel of n pixels.
void blend_rows(uint32_t* out, const uint32_t* a, const uint32_t* b, int w, int n) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
  for (; x + 4 <= n; x += 4) {
    __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb));
    __m128i packed = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(packed, _mm_set1_epi32(0xFF000000)));
  }
#endif
  for (; x < n; ++x) out[x] = blend(a[x], b[x], w);
}

// The scaler's tables for a w x h rectangle of the picture.
void make_taps_for(int w, int h) {
  if (g_taps_w != w || g_taps_h != h || g_taps_pic_w != g_pic_w || g_taps_pic_h != g_pic_h) {
    // A whole-number enlargement of the width is whole pixels down too.
    bool whole = w % g_pic_w == 0;
    make_taps(g_column_taps, w, g_pic_w, !whole);
    make_taps(g_row_taps, h, g_pic_h, !whole);
    g_columns_exact = true;
    for (int x = 0; x < w; ++x) g_columns_exact = g_columns_exact && g_column_taps[x].weight == 0;
    g_taps_w = w;
    g_taps_h = h;
    g_taps_pic_w = g_pic_w;
    g_taps_pic_h = g_pic_h;
  }
}

// Scales the picture into the w x h rectangle at (left, top) of the surface:
// rows y_from..y_to - 1 of it (all of them by default).
void scale_into(uint32_t* pixels, int pitch_pixels, int left, int top, int w, int h, int y_from = 0, int y_to = -1) {
  if (y_to < 0) y_to = h;
  make_taps_for(w, h);
  // Rows of the picture scaled across, kept while the window rows need them.
  uint32_t* upper = g_scaled_rows[0];
  uint32_t* lower = g_scaled_rows[1];
  int upper_row = -1, lower_row = -1;
  for (int y = y_from; y < y_to; ++y) {
    const Tap& t = g_row_taps[y];
    if (t.first != upper_row) {
      if (t.first == lower_row) {
        std::swap(upper, lower);
        upper_row = lower_row;
        lower_row = -1;
      } else {
        scale_row(g_source + t.first * g_pic_w, upper, w);
        upper_row = t.first;
      }
    }
    uint32_t* out = pixels + static_cast<long>(top + y) * pitch_pixels + left;
    if (t.weight == 0) {
      std::memcpy(out, upper, static_cast<size_t>(w) * 4);
      continue;
    }
    if (t.second != lower_row) {
      scale_row(g_source + t.second * g_pic_w, lower, w);
      lower_row = t.second;
    }
    blend_rows(out, upper, lower, t.weight, w);
  }
}

void redraw_now() {
  g_force_redraw = true;
  sdl_window_show();
}

// The host's keys of time control, the on-screen display and the looks:
// Pause and Ctrl combinations, which no program reads. True when k was one.
bool host_key_down(const SDL_KeyboardEvent& e) {
  SDL_Keycode k = e.keysym.sym;
  bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0, alt = (e.keysym.mod & KMOD_ALT) != 0;
  if (k == SDLK_PAUSE) {
    if (!e.repeat) toggle_pause();
  } else if (!ctrl || alt) {
    return false;
  } else if (k == SDLK_PERIOD || k == SDLK_KP_PERIOD) {
    if (!e.repeat) step_key(true);  // held, time control repeats it at its own rate
  } else if (e.repeat) {
    // A held combination acts once.
  } else if (k == SDLK_p) {
    toggle_pause();
  } else if (k == SDLK_MINUS || k == SDLK_KP_MINUS) {
    change_speed(-1);
  } else if (k == SDLK_EQUALS || k == SDLK_PLUS || k == SDLK_KP_PLUS) {
    change_speed(+1);
  } else if (k == SDLK_0 || k == SDLK_KP_0) {
    normal_speed();
  } else if (k == SDLK_o) {
    overlay_toggle_status();
  } else if (k == SDLK_i) {
    overlay_toggle_inspector();
  } else if (k == SDLK_h) {
    overlay_toggle_help();
  } else if (k == SDLK_l) {
    g_look = g_look == Look::Sharp ? Look::Crt : g_look == Look::Crt ? Look::Square : Look::Sharp;
  } else if (k == SDLK_m) {
    g_aperture_mask = !g_aperture_mask;
  } else {
    return false;
  }
  g_swallow_text = true;
  redraw_now();
  return true;
}

void key_down(const SDL_KeyboardEvent& e) {
  g_swallow_text = false;
  if (host_key_down(e)) return;
  SDL_Keycode k = e.keysym.sym;
  bool alt = (e.keysym.mod & KMOD_ALT) != 0;
  if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
    if (!e.repeat) set_fullscreen(!g_fullscreen);
    return;
  }
  if ((k == SDLK_PAGEDOWN || k == SDLK_PAGEUP) && !settings().show_control_file.empty()) {
    if (!e.repeat) show_control(k == SDLK_PAGEDOWN ? "next" : "previous");
    return;
  }
  if (k == SDLK_F12) {
    if (!e.repeat) save_screenshot();
    return;
  }
  if (k == SDLK_F9) {
    if (!e.repeat) {
      toggle_window_recording();
      redraw_now();  // the status line tells
    }
    return;
  }
  bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
  if (ctrl && k == SDLK_r) {
    if (!e.repeat) save_instant_replay();
    return;
  }
  switch (k) {
    case SDLK_ESCAPE:
      queue_key(27);
      set_esc_pressed();
      return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: queue_key(13); return;
    case SDLK_TAB: queue_key(9); return;
    case SDLK_BACKSPACE: queue_key(8); return;
    case SDLK_UP: queue_key_pair(0x48); return;
    case SDLK_DOWN: queue_key_pair(0x50); return;
    case SDLK_LEFT: queue_key_pair(0x4B); return;
    case SDLK_RIGHT: queue_key_pair(0x4D); return;
    default: break;
  }
  if (k >= SDLK_F1 && k <= SDLK_F10) {
    queue_key_pair(0x3B + (k - SDLK_F1));
    return;
  }
  // Ctrl with a letter gives the control code, as the BIOS does; other
  // printable keys arrive as text input.
  if (ctrl && k >= SDLK_a && k <= SDLK_z) queue_key(1 + (k - SDLK_a));
}

}  // namespace

bool sdl_window_open(DisplayKind kind) {
  if (!init_video()) return false;
  int w = kind == DisplayKind::LineGraphics ? 640 : 320;
  int h = kind == DisplayKind::LineGraphics ? 480 : 200;
  int base_w = w, base_h = kind == DisplayKind::LineGraphics ? 480 : 240;
  if (settings().look == Look::Square) base_h = h;
  if (!g_window) {
    g_look = settings().look;
    const WindowGeometry& place = settings().window;
    if (place.w) {
      g_window = SDL_CreateWindow(program_name(), place.x, place.y, place.w, place.h, SDL_WINDOW_RESIZABLE);
    } else {
      int s = settings().scale ? usable_scale(settings().scale, base_w, base_h) : fit_scale(base_w, base_h);
      g_window = SDL_CreateWindow(program_name(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, base_w * s,
                                  base_h * s, SDL_WINDOW_RESIZABLE);
    }
    if (!g_window) return false;
    g_fullscreen = false;
    remember_windowed_geometry();
    if (settings().fullscreen || place.fullscreen) set_fullscreen(true);
    watch_the_x_display();
    SDL_StartTextInput();
  }
  g_pic_w = w;
  g_pic_h = h;
  g_force_redraw = true;
  SDL_RaiseWindow(g_window);
  return true;
}

bool sdl_window_is_open() { return g_window != nullptr; }

// The picture's rectangle in a window of out_w x out_h: the largest of its
// shape (4:3, or the display's own with square pixels), centred. Sharp and
// square, its width is a whole number of times the picture's, when the
// window holds the picture's own width at least.
PictureRect picture_rect(int out_w, int out_h) {
  int aspect_w = 4, aspect_h = 3;
  if (g_look == Look::Square) aspect_w = g_pic_w, aspect_h = g_pic_h;
  int w = out_w, h = static_cast<int>(static_cast<long long>(out_w) * aspect_h / aspect_w);
  if (h > out_h) {
    h = out_h;
    w = static_cast<int>(static_cast<long long>(out_h) * aspect_w / aspect_h);
  }
  if (g_look != Look::Crt && w >= g_pic_w) {
    w -= w % g_pic_w;
    h = static_cast<int>(static_cast<long long>(w) * aspect_h / aspect_w);
  }
  return {(out_w - w) / 2, (out_h - h) / 2, w, h, g_pic_w, g_pic_h};
}

namespace {
// Rows of the display (first..last, inclusive) that differ from what is
// shown; false when none does. A new palette changes every row.
bool changed_rows(int* first, int* last);
void present_picture(int first_row, int last_row);
bool g_text_picture = false;  // g_source is a picture the viewer drew
}  // namespace

void sdl_window_show() {
  if (!g_window) return;
  if (g_display.kind == DisplayKind::Text) {
    if (g_text_picture && g_force_redraw) present_picture(0, g_pic_h - 1);
    return;
  }
  int first = 0, last = -1;
  bool changed = g_force_redraw || changed_rows(&first, &last);
  // The on-screen display is drawn afresh every frame (its figures move);
  // an unchanged picture is then drawn again only under it.
  if (!changed && !overlay_visible()) return;
  fill_argb();
  g_source = g_argb;
  present_picture(first, last);
}

void sdl_window_show_picture(const uint32_t* argb, int w, int h) {
  if (!g_window || w > kLargestSide || h > kLargestSide) return;
  g_source = argb;
  if (g_pic_w != w || g_pic_h != h || !g_text_picture) g_force_redraw = true;
  g_pic_w = w;
  g_pic_h = h;
  g_text_picture = true;
  g_force_redraw = true;  // the viewer's pictures are drawn whole
  present_picture(0, h - 1);
}

void sdl_window_retitle() {
  if (g_window) SDL_SetWindowTitle(g_window, program_name());
}

namespace {

bool changed_rows(int* first, int* last) {
  const Display& d = g_display;
  const int rows = d.kind == DisplayKind::LineGraphics ? 480 : 200;
  if (d.kind != g_shown.kind || g_text_picture) {
    g_text_picture = false;
    *first = 0;
    *last = rows - 1;
    return true;
  }
  const uint8_t* now = nullptr;
  const uint8_t* shown = nullptr;
  size_t row_bytes = 0;
  switch (d.kind) {
    case DisplayKind::Mode13h:
      if (std::memcmp(d.dac, g_shown.dac, sizeof d.dac) != 0) {
        *first = 0;
        *last = 199;
        return true;
      }
      now = d.visible, shown = g_shown.visible, row_bytes = 320;
      break;
    case DisplayKind::LineGraphics: now = d.line_screen, shown = g_shown.line_screen, row_bytes = 640; break;
    case DisplayKind::TrueColour:
      now = reinterpret_cast<const uint8_t*>(d.true_pixels);
      shown = reinterpret_cast<const uint8_t*>(g_shown.true_pixels);
      row_bytes = 320 * 4;
      break;
    case DisplayKind::Text: return false;
  }
  int f = 0, l = rows - 1;
  while (f < rows && std::memcmp(now + f * row_bytes, shown + f * row_bytes, row_bytes) == 0) ++f;
  if (f == rows) return false;
  while (l > f && std::memcmp(now + l * row_bytes, shown + l * row_bytes, row_bytes) == 0) --l;
  *first = f;
  *last = l;
  return true;
}

// The window rows (of the picture's h) that show picture rows first..last.
void window_rows_of(int first, int last, int h, int* y0, int* y1) {
  *y0 = h;
  *y1 = 0;
  if (first > last) return;
  for (int y = 0; y < h; ++y) {
    const Tap& t = g_row_taps[y];
    bool shows = (t.first >= first && t.first <= last) || (t.weight && t.second >= first && t.second <= last);
    if (!shows) continue;
    *y0 = std::min(*y0, y);
    *y1 = y + 1;
  }
}

void clear_box(uint32_t* pixels, int pitch, int x, int y, int w, int h) {
  for (int r = y; r < y + h; ++r) std::memset(pixels + static_cast<long>(r) * pitch + x, 0, static_cast<size_t>(w) * 4);
}

// Clears the parts of a box outside the picture (the bars).
void clear_outside_picture(uint32_t* pixels, int pitch, const OverlayBox& b) {
  const PictureRect& p = g_picture;
  const int bx1 = b.x + b.w, by1 = b.y + b.h, px1 = p.left + p.w, py1 = p.top + p.h;
  if (b.y < p.top) clear_box(pixels, pitch, b.x, b.y, b.w, std::min(by1, p.top) - b.y);
  if (by1 > py1) clear_box(pixels, pitch, b.x, std::max(b.y, py1), b.w, by1 - std::max(b.y, py1));
  const int my0 = std::max(b.y, p.top), my1 = std::min(by1, py1);
  if (my1 <= my0) return;
  if (b.x < p.left) clear_box(pixels, pitch, b.x, my0, std::min(bx1, p.left) - b.x, my1 - my0);
  if (bx1 > px1) clear_box(pixels, pitch, std::max(b.x, px1), my0, bx1 - std::max(b.x, px1), my1 - my0);
}

constexpr int kMostBoxes = 32;
OverlayBox g_overlay_before[kMostBoxes];  // what the on-screen display drew on the last frame
int g_overlay_before_count = 0;

// Draws g_source (g_pic_w x g_pic_h) into the window, with the overlay: the
// whole window after a change of size, kind or look, else only the window
// rows of the picture rows first..last and what lies under the on-screen
// display of the last frame; only what was drawn is sent to the screen.
void present_picture(int first_row, int last_row) {
  SDL_Surface* surface = SDL_GetWindowSurface(g_window);
  if (!surface) return;
  int out_w = surface->w, out_h = surface->h;
  PictureRect placed = picture_rect(out_w, out_h);
  if (placed.w > kLargestSide || placed.h > kLargestSide) {
    // Larger than the scaler goes: the largest picture of its shape it can make.
    int longest = std::max(placed.w, placed.h);
    placed.w = static_cast<int>(static_cast<long long>(placed.w) * kLargestSide / longest);
    placed.h = static_cast<int>(static_cast<long long>(placed.h) * kLargestSide / longest);
    placed.left = (out_w - placed.w) / 2;
    placed.top = (out_h - placed.h) / 2;
  }
  if (std::memcmp(&placed, &g_picture, sizeof placed) != 0) g_force_redraw = true;
  g_picture = placed;
  int w = g_picture.w, h = g_picture.h;
  if (w < 1 || h < 1) return;
  int left = g_picture.left, top = g_picture.top;
  uint32_t format = surface->format->format;
  if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    uint32_t* pixels = static_cast<uint32_t*>(surface->pixels);
    int pitch = surface->pitch / 4;
    SDL_Rect sent[2 * kMostBoxes + 1];
    int count = 0;
    const bool whole = g_force_redraw || g_look == Look::Crt;
    if (g_force_redraw) {
      // The bars around the picture; the picture covers the rest.
      clear_box(pixels, pitch, 0, 0, out_w, top);
      clear_box(pixels, pitch, 0, top + h, out_w, out_h - top - h);
      clear_box(pixels, pitch, 0, top, left, h);
      clear_box(pixels, pitch, left + w, top, out_w - left - w, h);
    }
    if (g_look == Look::Crt) {
      g_crt.render(g_source, g_pic_w, g_pic_h, pixels, pitch, left, top, w, h, g_aperture_mask);
    } else {
      int y0 = 0, y1 = h;
      make_taps_for(w, h);
      if (!whole) {
        // The picture's own changed rows, and the rows under the last overlay.
        window_rows_of(first_row, last_row, h, &y0, &y1);
        for (int i = 0; i < g_overlay_before_count; ++i) {
          const OverlayBox& b = g_overlay_before[i];
          clear_outside_picture(pixels, pitch, b);
          y0 = std::min(y0, std::max(0, b.y - top));
          y1 = std::max(y1, std::min(h, b.y + b.h - top));
        }
      }
      if (y0 < y1) {
        scale_into(pixels, pitch, left, top, w, h, y0, y1);
        if (!whole) sent[count++] = {left, top + y0, w, y1 - y0};
      }
    }
    overlay_draw({pixels, pitch, out_w, out_h}, g_picture);
    if (!whole) {
      for (int i = 0; i < g_overlay_before_count; ++i) {
        const OverlayBox& b = g_overlay_before[i];
        sent[count++] = {b.x, b.y, b.w, b.h};
      }
    }
    g_overlay_before_count = overlay_touched(g_overlay_before, kMostBoxes);
    if (!whole)
      for (int i = 0; i < g_overlay_before_count; ++i) {
        const OverlayBox& b = g_overlay_before[i];
        sent[count++] = {b.x, b.y, b.w, b.h};
      }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) SDL_UpdateWindowSurface(g_window);
    else if (count > 0) SDL_UpdateWindowSurfaceRects(g_window, sent, count);
  } else {
    // Another surface layout: SDL converts and scales (nearest), all of it.
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(g_source), g_pic_w, g_pic_h, 32,
                                                              g_pic_w * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect dst{left, top, w, h};
    if (picture) {
      SDL_FillRect(surface, nullptr, 0);
      SDL_BlitScaled(picture, nullptr, surface, &dst);
      SDL_FreeSurface(picture);
    }
    SDL_UpdateWindowSurface(g_window);
  }
  remember_shown();
  g_force_redraw = false;
}

}  // namespace

namespace {
WindowEventHook g_event_hook = nullptr;
}  // namespace

void sdl_window_set_event_hook(WindowEventHook hook) { g_event_hook = hook; }

PictureRect sdl_window_picture() { return g_picture; }

// The picture as the window shows it now (its size on the screen, its look,
// no overlay) as 0x00RRGGBB pixels; false when no window shows one.
bool sdl_window_picture_pixels(std::vector<uint32_t>& pixels, int* w, int* h) {
  if (!g_window || g_display.kind == DisplayKind::Text) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(g_window);
  if (!surface) return false;
  PictureRect rect = picture_rect(surface->w, surface->h);
  if (rect.w < 1 || rect.h < 1 || rect.w > kLargestSide || rect.h > kLargestSide) return false;
  pixels.assign(static_cast<size_t>(rect.w) * rect.h, 0);
  fill_argb();
  g_source = g_argb;
  if (g_look == Look::Crt)
    g_crt.render(g_argb, g_pic_w, g_pic_h, pixels.data(), rect.w, 0, 0, rect.w, rect.h, g_aperture_mask);
  else scale_into(pixels.data(), rect.w, 0, 0, rect.w, rect.h);
  *w = rect.w;
  *h = rect.h;
  return true;
}

static void handle_event(const SDL_Event& e) {
  if (g_event_hook && g_event_hook(&e)) return;
  switch (e.type) {
    case SDL_QUIT:
      // SDL follows the close of its last window with a quit: the same
      // user action. A quit of its own (none other is asked for) is one.
      if (!g_quit_is_echo) window_close_requested();
      g_quit_is_echo = false;
      break;
    case SDL_WINDOWEVENT:
      g_quit_is_echo = e.window.event == SDL_WINDOWEVENT_CLOSE;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) window_close_requested();
      if (e.window.event == SDL_WINDOWEVENT_LEAVE && overlay_set_mouse(-1, -1, false)) redraw_now();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        g_force_redraw = true;
        sdl_window_show();
      }
      if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        remember_windowed_geometry();
      break;
    case SDL_SYSWMEVENT: on_system_event(e.syswm.msg); break;
    case SDL_KEYDOWN: key_down(e.key); break;
    case SDL_KEYUP:
      if (e.key.keysym.sym == SDLK_ESCAPE) set_esc_released();
      if (e.key.keysym.sym == SDLK_PERIOD || e.key.keysym.sym == SDLK_KP_PERIOD) step_key(false);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) window_clicked();
      break;
    case SDL_MOUSEMOTION:
      if (overlay_set_mouse(e.motion.x, e.motion.y, true)) redraw_now();
      break;
    case SDL_TEXTINPUT:
      // Ctrl+. and its kind also come as text; a host key's text is not a key.
      if (g_swallow_text) {
        g_swallow_text = false;
        break;
      }
      for (const char* p = e.text.text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) queue_key(c);
      }
      break;
    default: break;
  }
}

void sdl_window_pump_events() {
  if (!g_video_ready) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle_event(e);
}

void sdl_window_wait_events(int timeout_ms) {
  if (!g_video_ready) {
    platform_sleep_ns(timeout_ms * 1000000LL);
    return;
  }
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, timeout_ms)) handle_event(e);
  sdl_window_pump_events();
}

void sdl_window_close() {
  if (!g_window) return;
  write_window_geometry();
#if defined(SDL_VIDEO_DRIVER_X11) && defined(VGAFX_WITH_X11)
  g_x_window = 0;
#endif
  SDL_StopTextInput();
  SDL_DestroyWindow(g_window);
  g_window = nullptr;
  g_pic_w = g_pic_h = 0;
  // Let the window manager see the window go before the program moves on.
  SDL_PumpEvents();
}

void sdl_window_shutdown() {
  sdl_window_close();
  overlay_shutdown();
  if (g_video_ready) SDL_Quit();
  g_video_ready = false;
}

}  // namespace host
