// terminal_none.cpp - the terminal and signals of a platform that has
// neither (the browser): keys come only from the page, nothing ends a run
// from outside, and the page's console keeps its own lines.
#include "platform.h"
#include "terminal.h"

namespace host {

void terminal_take() {}
bool terminal_is_raw() { return false; }
void terminal_restore() {}
int terminal_read_keys(unsigned char*, int) { return 0; }
void end_open_line() {}

void signals_install() {}
int signal_pending() { return 0; }
bool esc_request_take() { return false; }
void signals_finishing() {}

}  // namespace host
