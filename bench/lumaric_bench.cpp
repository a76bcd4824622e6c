// lumaric: render_frame of each look, plain and bumped (program fillers and
// the reference ones), and the start-up work: colour samples, median cut,
// highlight and light maps. The model is a ball of 784 vertices and 1564
// facets, about the size of the mask; the pictures are patterns. They are
// written as the nine data files into a temporary folder (removed at exit),
// which start() and the look set-ups read as the program does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lumaric_data.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_reference.h"
#include "lumaric_transform.h"

using namespace lumaric;

namespace {

const char* const kDataFiles[] = {"vantel.raw", "refmap.raw", "bumpmap.raw", "texture.raw", "texture.pal",
                                  "mask.vtx",   "mask.txr",   "mask.nrm",    "mask.fct"};

void put16(std::vector<uint8_t>& bytes, int value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// The ball's four mask files: rings x segments, normals of length 255,
// texture coordinates from a front projection.
void write_ball(const std::string& dir, int rings, int segments, int radius) {
  std::vector<uint8_t> vtx, nrm, txr, fct;
  int n = 0;
  auto add = [&](double x, double y, double z) {
    for (double c : {x, y, z}) put16(vtx, static_cast<int>(std::lround(c * radius)));
    for (double c : {x, y, z}) put16(nrm, static_cast<int>(std::lround(c * 255)));
    put16(txr, static_cast<int>(std::lround((y + 1) * 127.5)));
    put16(txr, static_cast<int>(std::lround((x + 1) * 127.5)));
    ++n;
  };
  for (auto* file : {&vtx, &nrm, &txr, &fct}) put16(*file, 0);  // counts, filled in below
  add(0, -1, 0);
  for (int r = 1; r < rings; ++r) {
    double polar = M_PI * r / rings;
    for (int s = 0; s < segments; ++s) {
      double around = 2 * M_PI * s / segments;
      add(std::sin(polar) * std::cos(around), -std::cos(polar), std::sin(polar) * std::sin(around));
    }
  }
  add(0, 1, 0);
  int f = 0;
  auto facet = [&](int a, int b, int c) {
    for (int v : {a, b, c}) put16(fct, v);
    ++f;
  };
  auto ring = [&](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
  // Winding of no importance here beyond being consistent: half the ball faces the viewer.
  for (int s = 0; s < segments; ++s) facet(0, ring(1, s + 1), ring(1, s));
  for (int r = 1; r + 1 < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      facet(ring(r, s), ring(r, s + 1), ring(r + 1, s + 1));
      facet(ring(r, s), ring(r + 1, s + 1), ring(r + 1, s));
    }
  }
  for (int s = 0; s < segments; ++s) facet(n - 1, ring(rings - 1, s), ring(rings - 1, s + 1));
  for (auto* file : {&vtx, &nrm, &txr})
    (*file)[0] = static_cast<uint8_t>(n & 0xFF), (*file)[1] = static_cast<uint8_t>(n >> 8);
  fct[0] = static_cast<uint8_t>(f & 0xFF);
  fct[1] = static_cast<uint8_t>(f >> 8);
  write_file(dir + "/mask.vtx", vtx);
  write_file(dir + "/mask.nrm", nrm);
  write_file(dir + "/mask.txr", txr);
  write_file(dir + "/mask.fct", fct);
}

void write_pictures(const std::string& dir) {
  std::vector<uint8_t> palette, texture(65536), bump(65536), reflection(65536), backdrop(64000);
  for (int c = 0; c < 32; ++c) {
    palette.push_back(static_cast<uint8_t>((c * 37) % 64));
    palette.push_back(static_cast<uint8_t>((c * 11 + 20) % 64));
    palette.push_back(static_cast<uint8_t>(63 - 2 * c));
  }
  for (int i = 0; i < 65536; ++i) {
    texture[i] = static_cast<uint8_t>(((i >> 12) * 3 + ((i & 0xFF) >> 5)) % 32);
    bump[i] = static_cast<uint8_t>(8 + 6 * std::sin((i >> 8) * M_PI / 8) * std::cos((i & 0xFF) * M_PI / 8));
    reflection[i] = static_cast<uint8_t>((i >> 8) ^ (i & 0xFF));
  }
  for (int i = 0; i < 64000; ++i) backdrop[i] = static_cast<uint8_t>(40 + (i / 320) * 150 / 200);
  write_file(dir + "/texture.pal", palette);
  write_file(dir + "/texture.raw", texture);
  write_file(dir + "/bumpmap.raw", bump);
  write_file(dir + "/refmap.raw", reflection);
  write_file(dir + "/vantel.raw", backdrop);
}

// The data folder, written once and removed when the process ends.
struct DataFolder {
  std::string path;
  DataFolder() {
    char pattern[] = "/tmp/lumaric-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path = pattern;
    write_pictures(path);
    write_ball(path, 24, 34, 12000);
  }
  ~DataFolder() {
    for (const char* name : kDataFiles) std::remove((path + "/" + name).c_str());
    rmdir(path.c_str());
  }
};

const std::string& data_folder() {
  static DataFolder folder;
  return folder.path;
}

// Runs f with the data folder as the current folder, which the loaders read.
template <typename F>
void in_data_folder(F f) {
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr || chdir(data_folder().c_str()) != 0) std::exit(1);
  f();
  if (chdir(here) != 0) std::exit(1);
}

[[noreturn]] void stop_on_failure(const char* message) {
  std::fprintf(stderr, "lumaric bench: %s\n", message);
  std::exit(1);
}

// A State started from the data folder as the program starts.
std::unique_ptr<State> started() {
  auto s = std::make_unique<State>();
  s->failure_hook = stop_on_failure;
  in_data_folder([&] { start(*s); });
  return s;
}

// Sets up one look as the look set-ups do (maps, backdrop on the back buffer).
void enter(State& s, int which, int bump) {
  in_data_folder([&] { enter_look(s, static_cast<Look>(which)); });
  s.bump_on = bump;
  s.current_rect = s.previous_rect = kWholeScreen;
  s.angle_a = 127;
  s.angle_b = 20;
}

void BM_lumaric_frame_look(benchmark::State& state) {
  auto s = started();
  enter(*s, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    frame(*s);
    benchmark::DoNotOptimize(s->back_buffer[32160]);
  }
}
BENCHMARK(BM_lumaric_frame_look)
    ->ArgNames({"look", "bump"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_lumaric_frame_look_reference(benchmark::State& state) {
  auto s = started();
  enter(*s, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    turn_model(*s);
    lumaric_reference::render_frame(*s);
    benchmark::DoNotOptimize(s->back_buffer[32160]);
  }
}
BENCHMARK(BM_lumaric_frame_look_reference)
    ->ArgNames({"look", "bump"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// One frame of the show on average: the six stages take turns every 256
// frames, as in the show (a look change, maps included, is part of the cost).
template <void (*Render)(State&)>
void frame_of_the_show(benchmark::State& state) {
  auto s = started();
  int n = 0;
  for (auto _ : state) {
    if (n % 256 == 0) enter(*s, (n / 512) % 3, (n / 256) % 2);
    ++n;
    turn_model(*s);
    Render(*s);
    benchmark::DoNotOptimize(s->back_buffer[32160]);
  }
}
void BM_lumaric_frame(benchmark::State& state) { frame_of_the_show<render_frame>(state); }
BENCHMARK(BM_lumaric_frame)->Unit(benchmark::kMicrosecond);
void BM_lumaric_frame_reference(benchmark::State& state) { frame_of_the_show<lumaric_reference::render_frame>(state); }
BENCHMARK(BM_lumaric_frame_reference)->Unit(benchmark::kMicrosecond);

void BM_lumaric_colour_samples(benchmark::State& state) {
  auto s = started();
  for (auto _ : state) {
    build_colour_samples(*s);
    benchmark::DoNotOptimize(s->colour_samples[100][0]);
  }
}
BENCHMARK(BM_lumaric_colour_samples)->Unit(benchmark::kMicrosecond);

void BM_lumaric_median_cut(benchmark::State& state) {
  auto s = started();
  for (auto _ : state) {
    median_cut(*s);
    benchmark::DoNotOptimize(s->colour_table[100]);
  }
}
BENCHMARK(BM_lumaric_median_cut)->Unit(benchmark::kMicrosecond);

void BM_lumaric_highlight_map(benchmark::State& state) {
  auto s = started();
  for (auto _ : state) {
    compute_highlight_map(*s);
    benchmark::DoNotOptimize(s->shade_map[32896]);
  }
}
BENCHMARK(BM_lumaric_highlight_map)->Unit(benchmark::kMicrosecond);

void BM_lumaric_light_map(benchmark::State& state) {
  auto s = started();
  for (auto _ : state) {
    compute_light_map(*s);
    benchmark::DoNotOptimize(s->shade_map[32896]);
  }
}
BENCHMARK(BM_lumaric_light_map)->Unit(benchmark::kMicrosecond);

}  // namespace
