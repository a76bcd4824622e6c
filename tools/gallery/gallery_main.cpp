// gallery_main.cpp - vgafx-gallery: ./vgafx gallery. An animated GIF of each
// built program's clip, a PNG still, a PNG of each of its views at the still,
// and index.html naming them all, each file put in place in one rename.
//
//   vgafx-gallery ROOT DATA [DIR]      DIR: default ROOT/gallery
//
// Each program runs headless in a data folder of its own, generated afresh
// under DIR/.work-XXXXXX (removed on every way out), recording the clip's
// frames (the manifest's clip column) as a looping GIF whose last frame
// lasts as long as the one before it (VGAFX_RECORD_LOOP). The default
// gallery also writes the README's pictures (docs/stills/, docs/views/).
// A program that is not built or does not reach its still is left out and
// named. Exit status 0; 2 on a wrong argument or a folder that cannot be
// made; 130 after Ctrl+C (no page written).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue.h"
#include "collection.h"

namespace fs = std::filesystem;

namespace {

struct Gallery {
  collection::Place at;
  std::string out, work;
  bool stills = false;  // the default gallery: the README's pictures too
};

std::string frame_name(const std::string& prefix, long frame) {
  char number[16];
  std::snprintf(number, sizeof number, "%06ld", frame);
  return prefix + "-" + number + ".png";
}

// Moves FROM to TO in one rename (FROM lies in TO's file system).
void put_in_place(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) collection::die("cannot put " + to + " in place: " + error.message());
}

// A copy of FILE as FOLDER/NAME, written beside it and renamed into place.
void copy_in_place(const std::string& file, const std::string& folder, const std::string& name) {
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string temp = folder + "/." + name + ".new";
  fs::copy_file(file, temp, fs::copy_options::overwrite_existing, error);
  if (error) collection::die("cannot write " + temp + ": " + error.message());
  put_in_place(temp, folder + "/" + name);
}

// One headless run of the program in its work data folder; its status.
int run_headless(const Gallery& g, const manifest::Program& p, collection::FlagEnv env) {
  env.set("VGAFX_HEADLESS", "1");
  env.set("VGAFX_LAUNCHER", "1");
  if (p.clip_keys != "-") env.set("VGAFX_KEYS", p.clip_keys);
  const pid_t child =
      collection::start(g.at.bin + "/" + p.name, {}, g.work + "/" + p.name + "/data", env, collection::Quiet::All);
  return child < 0 ? 127 : collection::wait_for(child);
}

// The still frame of each of the program's views, as OUT/views/PROGRAM-VIEW.png.
void write_views(const Gallery& g, const manifest::Program& p) {
  const long still = p.clip.still;
  for (const views::ProgramViews& entry : views::views_catalogue()) {
    if (entry.program != p.name) continue;
    for (const views::ViewEntry& view : entry.views) {
      const std::string folder = g.work + "/" + p.name + "/views";
      collection::FlagEnv env;
      env.set("VGAFX_FRAMES", std::to_string(still));
      env.set("VGAFX_FRAME_RANGE", std::to_string(still) + "-" + std::to_string(still));
      env.set("VGAFX_CAPTURE_VIEW", view.name + ":" + folder);
      run_headless(g, p, env);
      const std::string picture = folder + "/" + frame_name(view.name, still);
      if (!fs::exists(picture)) {
        collection::say(p.name + ": its view " + view.name + " did not reach frame " + std::to_string(still) +
                        "; left out");
        continue;
      }
      const std::string name = p.name + "-" + view.name + ".png";
      std::error_code error;
      fs::create_directories(g.out + "/views", error);
      put_in_place(picture, g.work + "/" + name);
      put_in_place(g.work + "/" + name, g.out + "/views/" + name);
      if (g.stills) copy_in_place(g.out + "/views/" + name, g.at.root + "/docs/views", name);
    }
  }
}

// The clip as NAME.gif and its still as NAME.png; false when it was left out.
bool write_program(const Gallery& g, const manifest::Program& p) {
  const std::string dir = g.work + "/" + p.name;
  std::error_code error;
  fs::create_directories(dir, error);
  if (!collection::write_data(g.at, p.name, dir + "/data")) return false;
  collection::FlagEnv env;
  env.set("VGAFX_FRAMES", std::to_string(p.clip.last));
  env.set("VGAFX_FRAME_RANGE", std::to_string(p.clip.first) + "-" + std::to_string(p.clip.last));
  env.set("VGAFX_RECORD", dir + "/" + p.name + ".gif");
  env.set("VGAFX_RECORD_LOOP", "1");
  env.set("VGAFX_CAPTURE", dir + "/cap");
  const int status = run_headless(g, p, env);
  const std::string frame = dir + "/cap/" + frame_name("frame", p.clip.still);
  if (!fs::exists(frame)) {
    collection::say(p.name + " did not reach frame " + std::to_string(p.clip.still) + " (status " +
                    std::to_string(status) + "); left out of the gallery");
    return false;
  }
  put_in_place(frame, g.work + "/" + p.name + ".png");
  put_in_place(dir + "/" + p.name + ".gif", g.work + "/" + p.name + ".gif");
  put_in_place(g.work + "/" + p.name + ".gif", g.out + "/" + p.name + ".gif");
  put_in_place(g.work + "/" + p.name + ".png", g.out + "/" + p.name + ".png");
  // The README's pictures are the default gallery's stills (the same bytes every run).
  if (g.stills) copy_in_place(g.out + "/" + p.name + ".png", g.at.root + "/docs/stills", p.name + ".png");
  write_views(g, p);
  fs::remove_all(dir, error);
  return true;
}

// The links to the program's views that OUT/views holds, in the order of their names.
std::string view_links(const Gallery& g, const std::string& name) {
  std::vector<std::string> found;
  std::error_code error;
  const std::string prefix = name + "-";
  for (const fs::directory_entry& e : fs::directory_iterator(g.out + "/views", error)) {
    const std::string file = e.path().filename().string();
    if (file.size() > prefix.size() + 4 && file.compare(0, prefix.size(), prefix) == 0 &&
        file.compare(file.size() - 4, 4, ".png") == 0 && e.is_regular_file())
      found.push_back(file);
  }
  std::sort(found.begin(), found.end());
  std::string links;
  for (const std::string& file : found) {
    const std::string view = file.substr(prefix.size(), file.size() - prefix.size() - 4);
    links += " · <a href=\"views/" + name + "-" + view + ".png\">" + view + "</a>";
  }
  return links;
}

void write_index(const Gallery& g, const std::vector<const manifest::Program*>& made) {
  const std::string temp = g.work + "/index.html";
  std::ofstream page(temp, std::ios::binary | std::ios::trunc);
  page << "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>vgafx gallery</title>\n"
          "<style>body{background:#111;color:#ddd;font-family:sans-serif;margin:2em}\n"
          "a{color:#8cf}a:visited{color:#c9f}\n"
          ".item{display:inline-block;vertical-align:top;margin:1em;width:640px}\n"
          "img{width:640px;height:480px;image-rendering:pixelated;background:#000}\n"
          "h2{margin:.2em 0;font-family:monospace}</style></head><body><h1>vgafx</h1>\n";
  for (const manifest::Program* p : made) {
    page << "<div class=\"item\"><h2>" << p->name << "</h2><p>" << p->line << "</p>\n";
    page << "<img src=\"" << p->name << ".gif\" alt=\"" << p->name << "\"><p><a href=\"" << p->name
         << ".png\">still</a>" << view_links(g, p->name) << "</p></div>\n";
  }
  page << "</body></html>\n";
  page.close();
  if (!page) collection::die("cannot write " + temp);
  put_in_place(temp, g.out + "/index.html");
}

std::string absolute(const std::string& path) {
  return path.empty() || path[0] == '/' ? path : (fs::current_path() / path).string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vgafx-gallery ROOT DATA [DIR] (./vgafx gallery starts it)\n");
    return 2;
  }
  if (argc > 4) collection::die("usage: ./vgafx gallery [DIR]");
  collection::watch_signals();
  Gallery g;
  g.at = collection::place(argv[1], argv[2]);
  const std::string default_out = g.at.root + "/gallery";
  g.out = argc == 4 ? absolute(argv[3]) : default_out;
  std::error_code error;
  if (fs::exists(g.out) && !fs::is_directory(g.out)) collection::die(g.out + " is not a folder");
  g.stills = fs::weakly_canonical(g.out, error) == fs::weakly_canonical(default_out, error);
  const std::vector<manifest::Program> programs = collection::load_programs(g.at);
  fs::create_directories(g.out, error);
  if (!fs::is_directory(g.out)) collection::die("cannot create the folder " + g.out);
  std::string pattern = g.out + "/.work-XXXXXX";
  if (!mkdtemp(pattern.data())) collection::die("cannot create a folder in " + g.out);
  g.work = pattern;
  collection::remove_at_exit(g.work);
  std::vector<const manifest::Program*> made;
  for (const manifest::Program& p : programs) {
    if (access((g.at.bin + "/" + p.name).c_str(), X_OK) != 0) {
      collection::say(p.name + " is not built; left out of the gallery");
      continue;
    }
    if (!write_program(g, p)) continue;
    made.push_back(&p);
    collection::say("gallery: " + p.name);
  }
  write_index(g, made);
  collection::remove_temps();
  collection::say("wrote " + g.out + "/index.html");
  return 0;
}
