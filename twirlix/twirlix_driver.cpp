// twirlix_driver.cpp - the twirlix program (see twirlix_driver.h).
#include "twirlix_driver.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "console.h"
#include "mode13h.h"
#include "twirlix.h"
#include "twirlix_views.h"
#include "views.h"

namespace twirlix {

// Says in one line what is wrong with the file a start stopped at; false
// when it did.
static bool started(const StartResult& result) {
  const char* name = result.file;
  const long bytes = result.bytes_read;
  switch (result.load) {
    case TextureLoad::Ok: return true;
    case TextureLoad::Missing:
      std::fprintf(stderr, "twirlix: cannot open %s: %s\n", name, std::strerror(result.error));
      return false;
    case TextureLoad::NotRegular:
      std::fprintf(stderr, "twirlix: cannot open %s: not a regular file\n", name);
      return false;
    case TextureLoad::Unreadable: std::fprintf(stderr, "twirlix: cannot read %s\n", name); return false;
    case TextureLoad::Short:
      std::fprintf(stderr, "twirlix: %s is too short: %ld of %ld bytes\n", name, bytes, kTextureFileBytes);
      return false;
  }
  return false;
}

// An argument as it can be shown on one line: bytes that are not printable
// appear as \xNN.
static std::string printable(const char* text) {
  std::string shown;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isprint(c) && c != '\\') {
      shown.push_back(static_cast<char>(c));
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown;
}

// The console takes a first argument it does not know as no argument at all;
// the user learns so here.
static void warn_of_unknown_mode(int argc, char** argv) {
  ConsoleFormat format;
  if (argc > 1 && !console_parse_mode(argv[1], &format))
    std::fprintf(stderr, "twirlix: unknown mode '%s'; using the best direct colour\n", printable(argv[1]).c_str());
}

int run_twirlix(int argc, char** argv) {
  // The program's one state, for the whole run: tables, textures, the angle.
  static State state;
  if (!started(start(state))) return 255;
  static const vgafx::StateViews<State> views(state, kViews);
  host_offer_views(&views);

  warn_of_unknown_mode(argc, argv);
  Console* console = console_construct(kFrameWidth, kFrameHeight, argc, argv, -1, -1, -1);
  if (!console_is_open(console) && !console_open(console, kFrameWidth, kFrameHeight, kRequestBestDirect, -1, -1, -1)) {
    console_report_error(console, "Error initializing video mode");
    console_destroy(console);
    return 255;
  }
  Surface* surface = surface_create(console, kFrameWidth, kFrameHeight, kFormatARGB8888, kMemoryOrdinary, -1, -1, -1);
  if (!surface_valid(surface)) {
    console_report_error(console, "Could not load image");
    surface_destroy(surface);
    console_destroy(console);
    return 255;
  }
  [[maybe_unused]] const int pitch = surface_pitch(surface);  // kept, as the kit hands it out
  uint32_t* pixels = static_cast<uint32_t*>(surface_lock(surface, 1));

  uint32_t frames = 0;
  const uint32_t t0 = read_clock();
  for (;;) {
    frame(state, {pixels, kFrameWidth});
    surface_unlock(surface);
    console_update(console, surface);
    ++frames;
    if (console_key(console)) break;  // the key stays queued
  }
  const uint32_t t1 = read_clock();
  console_close(console);
  print_statistics(std::cout, static_cast<int32_t>(frames), t1 - t0);
  surface_destroy(surface);
  console_destroy(console);
  return 1;
}

}  // namespace twirlix
