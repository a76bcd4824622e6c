// vermiq_driver.cpp - the vermiq program. See vermiq_driver.h.
#include "vermiq_driver.h"

#include <cstdio>

#include "host.h"
#include "linegfx.h"
#include "mode13h.h"
#include "vermiq_saver.h"
#include "vermiq_views.h"
#include "views.h"

namespace vermiq {

constexpr unsigned kFramePauseMs = 80;  // before every frame

static void print_banner() {
  std::printf("Vermiq  -  B-Spline Screen Saver\n");
  std::printf("Curves drawn by vantelmath, built %s %s\n", "Jul 29 1997", "22:49:55");
  std::fflush(stdout);
}

// The saver's curves on the line-graphics screen.
class LibraryPen final : public LinePen {
 public:
  void set_colour(int colour) override { setcolor(colour); }
  void move_to(int x, int y) override { moveto(x, y); }
  void line_to(int x, int y) override { lineto(x, y); }
};

static int graphics_error(int result) {
  std::printf("\n");
  std::printf("Graphics error : %s\n", grapherrormsg(result));
  std::printf("Press any key to quit...");
  // The prompt has no newline, so it must be flushed to be seen before the wait for a key.
  std::fflush(stdout);
  read_key();
  return 1;
}

int run_vermiq() {
  host_init();  // a malformed setting stops the program before the banner
  print_banner();
  delay_ms(2000);
  host_clear_text_screen();
  delay_ms(100);

  int driver = kVgaDriver, mode = kVgaHiMode;
  initgraph(&driver, &mode, "");
  const int result = graphresult();
  if (result != kGrOk) return graphics_error(result);

  LibraryPen pen;
  State state;
  start(state, host_time_of_day_seconds() & 0xFFFFu);
  const vgafx::StateViews<State> views(state, kViews);
  host_offer_views(&views);
  while (!key_waiting()) {
    delay_ms(kFramePauseMs);
    frame(state, pen);
  }

  host_offer_views(nullptr);  // the State ends with this function
  read_key();
  clearviewport();
  delay_ms(100);
  closegraph();
  delay_ms(200);
  return 0;
}

}  // namespace vermiq
