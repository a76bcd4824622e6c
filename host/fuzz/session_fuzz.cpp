// Fuzzes the session reader: any text either is refused or replays within
// bounds. Every key the session holds comes out, by poll, in order; every
// time comes out with the frames inside the week a session may cover and
// every clock value a 32-bit count; the reader never takes more than the
// text's events.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session.h"

namespace {

constexpr long long kNsPerDay = 86400LL * 1000000000LL;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::SessionReader reader;
  std::string why;
  if (!reader.read(std::string(reinterpret_cast<const char*>(data), size), &why)) {
    check(!why.empty());
    return 0;
  }
  check(reader.start_ns() >= 0 && reader.start_ns() < kNsPerDay);

  long last_poll = 1;
  while (const host::SessionReader::KeyEvent* e = reader.next_key(-1)) {
    check(e->poll >= last_poll && e->poll <= reader.last_poll());
    check(e->code >= -2 && e->code <= 255);
    last_poll = e->poll;
  }
  check(!reader.keys_left());

  // The times in order: the kind of each is found by trying them on a copy.
  long long last_frame = reader.start_ns();
  while (reader.times_left()) {
    bool taken = false;
    for (char kind : {'f', 't', 'h', 's'}) {
      host::SessionReader attempt = reader;
      long long value = 0;
      if (!attempt.next_time(kind, &value)) continue;
      if (kind == 'f') {
        check(value >= last_frame && value <= reader.start_ns() + 7 * kNsPerDay);
        last_frame = value;
      } else {
        check(value >= 0 && value <= 0xffffffffLL);
      }
      reader = std::move(attempt);
      taken = true;
      break;
    }
    check(taken);
  }
  return 0;
}
