// window_sdl.cpp - the window backend: an SDL2 window showing the display.
//
// 320 x 200 is shown at 4:3 (pixels 1.2 times as tall as wide), 640 x 480 at
// 4:3 with square pixels, scaled to fit the window, centred with black bars.
// Scaling is sharp: the picture is first enlarged by whole numbers with
// nearest-pixel sampling, then brought to its final size with a linear filter,
// so pixel edges stay crisp without the uneven rows of a plain nearest scale.
// Alt+Enter and F11 toggle full screen, F12 saves a screenshot, F9 starts and
// stops a GIF recording; those keys never reach the program.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "host_internal.h"

namespace host {

namespace {

// The window and renderer exist together: window_open destroys the window again if no renderer can
// be made, and window_close clears both. A non-null g_window therefore means g_renderer can be
// used.
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_picture = nullptr;     // the display, 1:1
SDL_Texture* g_enlarged = nullptr;    // whole-number enlargement
// The size of g_picture, then that of g_enlarged; window_open and window_show compare against them
// to decide when a texture must be rebuilt.
int g_pic_w = 0, g_pic_h = 0;
int g_enl_w = 0, g_enl_h = 0;
bool g_video_ready = false;
// Sticky: after one failed SDL_Init, later window_open calls return false without trying again.
bool g_video_failed = false;
bool g_fullscreen = false;
// Sized for the largest display. The 320 x 200 kinds use only the first 64000 entries, packed with
// no gap between rows.
uint32_t g_argb[640 * 480];

bool init_video() {
  if (g_video_ready) return true;
  if (g_video_failed) return false;
  // Hints go before SDL_Init, which reads them. This one keeps SDL from taking over SIGINT and
  // SIGTERM and turning them into SDL_QUIT.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    g_video_failed = true;
    return false;
  }
  g_video_ready = true;
  return true;
}

// Finds the largest whole scale whose window stays within nine tenths of the desktop, at least 1,
// or 2 when the desktop size can't be read. On 1920 x 1080 the limit is 1728 x 972, so a 320 x 240
// base gets 4 (1280 x 960).
int fit_scale(int base_w, int base_h) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 2;
  int s = 1;
  while (base_w * (s + 1) <= mode.w * 9 / 10 && base_h * (s + 1) <= mode.h * 9 / 10) ++s;
  return s;
}

void destroy_textures() {
  if (g_enlarged) SDL_DestroyTexture(g_enlarged);
  if (g_picture) SDL_DestroyTexture(g_picture);
  g_enlarged = g_picture = nullptr;
  // Zero sizes make the next window_show build a new enlargement.
  g_enl_w = g_enl_h = 0;
}

void fill_argb() {
  const Display& d = g_display;
  if (d.kind == DisplayKind::Mode13h) {
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) {
      // Widens 6 bits to 8 by repeating the top bits at the bottom, so the full range is reached:
      // 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
      uint32_t r = (d.dac[3 * i] << 2) | (d.dac[3 * i] >> 4);
      uint32_t g = (d.dac[3 * i + 1] << 2) | (d.dac[3 * i + 1] >> 4);
      uint32_t b = (d.dac[3 * i + 2] << 2) | (d.dac[3 * i + 2] >> 4);
      lut[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    for (int i = 0; i < 64000; ++i) g_argb[i] = lut[d.visible[i]];
  } else if (d.kind == DisplayKind::LineGraphics) {
    uint32_t lut[16];
    for (int i = 0; i < 16; ++i)
      lut[i] = 0xFF000000u | (kStandard16Colours[i][0] << 16) | (kStandard16Colours[i][1] << 8) |
               kStandard16Colours[i][2];
    for (int i = 0; i < 640 * 480; ++i) g_argb[i] = lut[d.line_screen[i] & 15];
  } else {
    for (int i = 0; i < 64000; ++i) g_argb[i] = 0xFF000000u | d.true_pixels[i];
  }
}

// The host's own keys come first and return even on auto-repeat, so holding F11 toggles once and
// no repeat leaks to the program.
void key_down(const SDL_KeyboardEvent& e) {
  SDL_Keycode k = e.keysym.sym;
  bool alt = (e.keysym.mod & KMOD_ALT) != 0;
  if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
    if (!e.repeat) {
      g_fullscreen = !g_fullscreen;
      SDL_SetWindowFullscreen(g_window, g_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    return;
  }
  if (k == SDLK_F12) {
    if (!e.repeat) save_screenshot();
    return;
  }
  if (k == SDLK_F9) {
    if (!e.repeat) toggle_window_recording();
    return;
  }
  // Needed only for the letters at the end: Ctrl+C queues 3. A plain letter queues nothing here,
  // since its SDL_TEXTINPUT event does, and it would otherwise arrive twice.
  bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
  switch (k) {
    // Esc is reported twice over: as character 27 in the queue and as a held state, which lasts
    // until the SDL_KEYUP case in window_pump_events.
    case SDLK_ESCAPE: queue_key(27); set_esc_pressed(); return;
    case SDLK_RETURN: case SDLK_KP_ENTER: queue_key(13); return;
    case SDLK_TAB: queue_key(9); return;
    case SDLK_BACKSPACE: queue_key(8); return;
    case SDLK_UP: queue_key_pair(0x48); return;
    case SDLK_DOWN: queue_key_pair(0x50); return;
    case SDLK_LEFT: queue_key_pair(0x4B); return;
    case SDLK_RIGHT: queue_key_pair(0x4D); return;
    default: break;
  }
  // F1 gives 0x3B and F10 gives 0x44; F9 has already returned above.
  if (k >= SDLK_F1 && k <= SDLK_F10) {
    queue_key_pair(0x3B + (k - SDLK_F1));
    return;
  }
  // Ctrl with a letter gives the control code, as the BIOS does; other
  // printable keys arrive as text input.
  if (ctrl && k >= SDLK_a && k <= SDLK_z) queue_key(1 + (k - SDLK_a));
}

}  // namespace

// Creates the window on the first call and keeps it on later ones, so a change of display kind
// replaces only the textures and leaves the user's window size alone.
bool window_open(DisplayKind kind) {
  if (!init_video()) return false;
  int w = kind == DisplayKind::LineGraphics ? 640 : 320;
  int h = kind == DisplayKind::LineGraphics ? 480 : 200;
  // The window is sized for the shape on screen, not the pixel count: 200 rows at 1.2 height take
  // 240.
  int base_w = w, base_h = kind == DisplayKind::LineGraphics ? 480 : 240;
  if (!g_window) {
    int s = settings().scale ? settings().scale : fit_scale(base_w, base_h);
    g_window = SDL_CreateWindow(program_name(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, base_w * s,
                                base_h * s, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!g_window) return false;
    // Render targets are what the enlargement in window_show draws into; if no such renderer
    // exists, any renderer is accepted.
    g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, 0);
    if (!g_renderer) {
      SDL_DestroyWindow(g_window);
      g_window = nullptr;
      return false;
    }
    g_fullscreen = settings().fullscreen;
    if (g_fullscreen) SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_StartTextInput();
  }
  if (g_pic_w != w || g_pic_h != h || !g_picture) {
    destroy_textures();
    g_picture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!g_picture) return false;
    SDL_SetTextureScaleMode(g_picture, SDL_ScaleModeNearest);
    g_pic_w = w;
    g_pic_h = h;
  }
  SDL_RaiseWindow(g_window);
  return true;
}

bool window_is_open() { return g_window != nullptr; }

void window_show() {
  if (!g_window || g_display.kind == DisplayKind::Text) return;
  fill_argb();
  SDL_UpdateTexture(g_picture, nullptr, g_argb, g_pic_w * 4);

  int out_w, out_h;
  // Measured in pixels, which can differ from the window's size because it was created with
  // ALLOW_HIGHDPI.
  SDL_GetRendererOutputSize(g_renderer, &out_w, &out_h);
  // Fits the largest 4:3 rectangle: for 1920 x 1080 the full width would need 1440 rows, so the
  // height rules and the picture is 1440 x 1080 with 240 black columns on each side.
  int w = out_w, h = out_w * 3 / 4;
  if (h > out_h) {
    h = out_h;
    w = out_h * 4 / 3;
  }
  SDL_Rect dst{(out_w - w) / 2, (out_h - h) / 2, w, h};

  // Rounds up so that the linear pass only ever shrinks. For 1440 x 1080 from 320 x 200 the
  // factors are 5 and 6, giving a 1600 x 1200 enlargement.
  int ix = (w + g_pic_w - 1) / g_pic_w, iy = (h + g_pic_h - 1) / g_pic_h;
  if (ix < 1) ix = 1;
  if (iy < 1) iy = 1;
  if (g_enl_w != g_pic_w * ix || g_enl_h != g_pic_h * iy) {
    if (g_enlarged) SDL_DestroyTexture(g_enlarged);
    g_enl_w = g_pic_w * ix;
    g_enl_h = g_pic_h * iy;
    g_enlarged = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, g_enl_w, g_enl_h);
    if (g_enlarged) SDL_SetTextureScaleMode(g_enlarged, SDL_ScaleModeLinear);
  }
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  // At an exact multiple, such as 1600 x 1200, or without an enlargement texture, the picture is
  // copied straight to the window with nearest sampling.
  if (g_enlarged && (g_enl_w != w || g_enl_h != h)) {
    SDL_SetRenderTarget(g_renderer, g_enlarged);
    SDL_RenderCopy(g_renderer, g_picture, nullptr, nullptr);
    // The target must be the window again before the clear, which paints the bars.
    SDL_SetRenderTarget(g_renderer, nullptr);
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_enlarged, nullptr, &dst);
  } else {
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_picture, nullptr, &dst);
  }
  SDL_RenderPresent(g_renderer);
}

void window_pump_events() {
  if (!g_video_ready) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        window_close_requested();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) window_close_requested();
        // The display is drawn again from g_display at once, so the window is right even if the
        // program shows no new frame.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          window_show();
        break;
      case SDL_KEYDOWN:
        key_down(e.key);
        break;
      case SDL_KEYUP:
        if (e.key.keysym.sym == SDLK_ESCAPE) set_esc_released();
        break;
      case SDL_TEXTINPUT:
        for (const char* p = e.text.text; *p; ++p) {
          unsigned char c = static_cast<unsigned char>(*p);
          // Text arrives as UTF-8; bytes of 128 and up are dropped, so a non-ASCII character
          // queues nothing.
          if (c >= 32 && c < 127) queue_key(c);
        }
        break;
      default:
        break;
    }
  }
}

void window_close() {
  if (!g_window) return;
  // Textures belong to the renderer and the renderer to the window, so they are destroyed in that
  // order.
  destroy_textures();
  g_pic_w = g_pic_h = 0;
  SDL_StopTextInput();
  SDL_DestroyRenderer(g_renderer);
  SDL_DestroyWindow(g_window);
  g_renderer = nullptr;
  g_window = nullptr;
  // Let the window manager see the window go before the program moves on.
  SDL_PumpEvents();
}

void window_shutdown() {
  window_close();
  if (g_video_ready) SDL_Quit();
  // Lets a later window_open initialise SDL afresh, and makes window_pump_events a no-op until
  // then.
  g_video_ready = false;
}

}  // namespace host
