// collection_main.cpp - vgafx-collection: ./vgafx list, ./vgafx data and
// ./vgafx readme, from the manifest.
//
//   vgafx-collection ROOT DATA list [--views]     the programs, whether each is built, what it is
//   vgafx-collection ROOT DATA data [DIR] [--force] [--missing] [--programs a,b]
//                                                 their generated data folders under DIR (DATA);
//                                                 --missing: only those missing or empty
//   vgafx-collection ROOT DATA readme [--check]   README.md's program tables written (checked)
//
// Paths are taken from the folder it is started in. Exit status 0; 1 when a
// data folder could not be written or the README's tables differ; 2 on a
// wrong argument.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "collection.h"

namespace fs = std::filesystem;

namespace {

std::string absolute(const std::string& path) { return path[0] == '/' ? path : (fs::current_path() / path).string(); }

int list(const collection::Place& at, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--views") {
    const std::string exe = at.bin + "/list-views";
    execl(exe.c_str(), exe.c_str(), nullptr);
    collection::die("cannot run " + exe + ": " + std::strerror(errno));
  }
  if (!args.empty()) collection::die("usage: ./vgafx list [--views]");
  for (const manifest::Program& p : collection::load_programs(at)) {
    const bool built = access((at.bin + "/" + p.name).c_str(), X_OK) == 0;
    std::printf("%-10s %-10s %s\n", p.name.c_str(), built ? "built" : "not built", p.line.c_str());
  }
  return 0;
}

int data(const collection::Place& at, const std::vector<std::string>& args) {
  const std::string usage = "usage: ./vgafx data [DIR] [--force] [--missing] [--programs a,b]";
  std::string out, only;
  bool force = false, missing_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--force") {
      force = true;
    } else if (a == "--missing") {
      missing_only = true;
    } else if (a == "--programs") {
      if (i + 1 >= args.size() || args[i + 1].empty()) collection::die("--programs needs a list");
      only = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      collection::die("unknown option '" + a + "' (" + usage + ")");
    } else {
      if (!out.empty()) collection::die(usage);
      out = absolute(a);
    }
  }
  const std::vector<manifest::Program> programs = collection::load_programs(at);
  std::vector<std::string> picked;
  std::set<std::string> seen;  // a program named twice is written once
  for (const std::string& name : collection::pick(programs, only))
    if (seen.insert(name).second) picked.push_back(name);
  if (out.empty()) out = at.data;
  std::error_code error;
  if (fs::exists(out) && !fs::is_directory(out)) collection::die(out + " is not a folder");
  fs::create_directories(out, error);
  if (!fs::is_directory(out)) collection::die("cannot create the folder " + out + ": " + error.message());
  for (const std::string& name : picked) {
    if (!collection::has_generator(at, name)) {
      if (!only.empty()) collection::say(name + " has no generated data");
      continue;
    }
    if (missing_only && !collection::needs_data(out + "/" + name)) continue;
    if (!collection::write_data(at, name, out + "/" + name, force)) return 1;
    collection::say("wrote " + out + "/" + name);
  }
  return 0;
}

// The text of one generated block of the README: the programs or the keys.
std::string readme_block(const std::vector<manifest::Program>& programs, const std::string& block) {
  std::string text;
  if (block == "programs") {
    text = "| | program | what it is | run it |\n|---|---|---|---|\n";
    for (const manifest::Program& p : programs)
      text += "| <img src=\"docs/stills/" + p.name + ".png\" width=\"200\" alt=\"" + p.name + "\"> | `" + p.name +
              "` | " + p.line + " | `./vgafx run " + p.name + "` |\n";
  } else {
    text = "| program | keys |\n|---|---|\n";
    for (const manifest::Program& p : programs) text += "| `" + p.name + "` | " + p.keys + " |\n";
  }
  return text;
}

std::string without_trailing_newlines(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The README with every block between "<!-- generated: NAME -->" and
// "<!-- end of generated: NAME -->" written afresh.
std::string readme_generated(const std::vector<manifest::Program>& programs, const std::string& readme) {
  static const std::regex start("^<!-- generated: ([a-z]+) -->$");
  std::ifstream in(readme);
  if (!in) collection::die("cannot read " + readme);
  std::string text, line, block;
  std::smatch m;
  while (std::getline(in, line)) {
    if (!block.empty()) {
      if (line != "<!-- end of generated: " + block + " -->") continue;
      text += readme_block(programs, block);
      block.clear();
    } else if (std::regex_match(line, m, start)) {
      text += line + "\n";
      block = m[1];
      continue;
    }
    text += line + "\n";
  }
  if (!block.empty()) collection::die("README.md: the generated block '" + block + "' has no end marker");
  return without_trailing_newlines(text);
}

int readme(const collection::Place& at, const std::vector<std::string>& args) {
  const std::string path = at.root + "/README.md";
  const std::string want = readme_generated(collection::load_programs(at), path);
  if (!args.empty() && args[0] == "--check") {
    std::ifstream in(path, std::ios::binary);
    if (without_trailing_newlines(std::string(std::istreambuf_iterator<char>(in), {})) == want) return 0;
    // What differs, as diff shows it.
    char temp[] = "/tmp/vgafx-readme-XXXXXX";
    const int fd = mkstemp(temp);
    if (fd >= 0) {
      close(fd);
      collection::remove_at_exit(temp);
      std::ofstream(temp, std::ios::binary) << want << "\n";
      collection::FlagEnv none;
      const pid_t child = collection::start("/usr/bin/diff", {path, temp}, "", none, collection::Quiet::No);
      if (child > 0) collection::wait_for(child);
    }
    collection::remove_temps();
    collection::say("README.md's program tables differ from programs.tsv (./vgafx readme rewrites them)");
    return 1;
  }
  if (!args.empty()) collection::die("usage: ./vgafx readme [--check]");
  const std::string temp = path + ".new";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out << want << "\n";
  out.close();
  std::error_code error;
  if (out) fs::rename(temp, path, error);
  if (!out || error) collection::die("cannot write " + path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: vgafx-collection ROOT DATA list|data|readme [ARGS] (./vgafx starts it)\n");
    return 2;
  }
  collection::watch_signals();
  const collection::Place at = collection::place(argv[1], argv[2]);
  const std::string command = argv[3];
  const std::vector<std::string> args(argv + 4, argv + argc);
  if (command == "list") return list(at, args);
  if (command == "data") return data(at, args);
  if (command == "readme") return readme(at, args);
  collection::die("unknown command '" + command + "'");
}
