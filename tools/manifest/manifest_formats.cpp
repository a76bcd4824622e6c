// manifest_formats.cpp - programs.sh, programs.json and programs.cmake from
// the manifest's rows.
#include "manifest_formats.h"

#include <cstdio>
#include <utility>

namespace manifest {
namespace {

// The program's columns as text, by name, in the file's order.
std::vector<std::pair<std::string, std::string>> columns_of(const Program& p) {
  const Clip& c = p.clip;
  return {{"name", p.name},
          {"subsystem", p.subsystem},
          {"screen", p.screen},
          {"end", p.end},
          {"harmless", p.harmless},
          {"settle", std::to_string(p.settle)},
          {"still", std::to_string(p.still)},
          {"clip", std::to_string(c.first) + "-" + std::to_string(c.last) + "@" + std::to_string(c.still)},
          {"clip_keys", p.clip_keys},
          {"line", p.line},
          {"keys", p.keys}};
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// In single quotes, each ' as '\''.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A CMake bracket argument long enough not to be closed by the text.
std::string cmake_bracketed(const std::string& s) {
  std::string equals = "=";
  while (s.find("]" + equals + "]") != std::string::npos) equals += "=";
  return "[" + equals + "[" + s + "]" + equals + "]";
}

const char* kWrittenBy = "written by vgafx-manifest from programs.tsv at configure time; do not edit";

}  // namespace

std::string as_shell(const std::vector<Program>& programs) {
  std::string out = std::string("# programs.sh - ") + kWrittenBy + ".\n";
  out += "PROGRAMS=(";
  for (size_t i = 0; i < programs.size(); ++i) {
    if (i) out += ' ';
    out += shell_quoted(programs[i].name);
  }
  out += ")\n";
  for (const std::string& column : program_columns()) {
    if (column == "name") continue;
    out += "declare -gA PROGRAM_";
    out += upper(column) + "=(";
    for (const Program& p : programs)
      for (const auto& [name, value] : columns_of(p))
        if (name == column) {
          out += '[';
          out += shell_quoted(p.name) + "]=" + shell_quoted(value) + " ";
        }
    out += ")\n";
  }
  return out;
}

std::string as_json(const std::vector<Program>& programs) {
  std::string out = "{\"programs\": [\n";
  for (size_t i = 0; i < programs.size(); ++i) {
    const Program& p = programs[i];
    out += "  {";
    for (const auto& [name, value] : columns_of(p)) {
      if (name == "settle" || name == "still") out += json_string(name) + ": " + value + ", ";
      else if (name != "clip") out += json_string(name) + ": " + json_string(value) + ", ";
    }
    out += "\"clip\": {\"first\": " + std::to_string(p.clip.first) + ", \"last\": " + std::to_string(p.clip.last) +
           ", \"still\": " + std::to_string(p.clip.still) + "}}";
    out += i + 1 < programs.size() ? ",\n" : "\n";
  }
  return out + "]}\n";
}

std::string as_cmake(const std::vector<Program>& programs) {
  std::string out = std::string("# programs.cmake - ") + kWrittenBy + ".\n";
  out += "set(VGAFX_PROGRAMS";
  for (const Program& p : programs) {
    out += ' ';
    out += cmake_bracketed(p.name);
  }
  out += ")\n";
  for (const Program& p : programs)
    for (const auto& [name, value] : columns_of(p))
      if (name != "name") {
        out += "set(VGAFX_PROGRAM_";
        out += p.name + "_" + upper(name) + " " + cmake_bracketed(value) + ")\n";
      }
  return out;
}

}  // namespace manifest
