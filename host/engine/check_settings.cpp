// vgafx-settings - checks the VGAFX_* settings of its environment exactly as
// every program does when it starts, and runs nothing: status 0 when they
// are well formed, else the programs' own one-line refusal and status 2.
// A script can call it before it writes anything or starts a program, so
// that a value the programs refuse is refused in their words; the
// collection's own commands (vgafx-launch, vgafx-show) run the same parser
// in process.
#include <cstdio>
#include <cstdlib>

#include "settings.h"

int main() {
  host::ParsedSettings parsed = host::parse_settings(std::getenv);
  if (parsed.ok) return 0;
  std::fputs(host::settings_error_line(parsed.error).c_str(), stderr);
  return 2;
}
