/* x_kill_client WINDOW - closes the X connection of the client that owns
 * WINDOW (XKillClient), as a window manager's "kill" or xkill does; for the
 * lost-display test. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: x_kill_client WINDOW\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x_kill_client: no display\n");
    return 1;
  }
  XKillClient(d, (XID)strtoul(argv[1], NULL, 0));
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
