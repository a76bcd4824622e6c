// settings.cpp - parsing of the VGAFX_* settings and the key script.
//
// Every variable is checked in a fixed order and the first malformed one is
// reported; an empty value counts as unset except where a name is required.
#include "settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr long long kNsPerSecond = 1000000000LL;
// Upper limit for the poll and frame numbers in VGAFX_KEYS, VGAFX_FRAMES and VGAFX_FRAME_RANGE. It
// stays below 0x7fffffff, the default last_frame, so a parsed number also fits a 32-bit long.
constexpr long kMostPolls = 2000000000L;

// The entry point's options for the variables they set.
const std::pair<const char*, const char*> kFlags[] = {
    {"VGAFX_FRAMES", "--frames"},
    {"VGAFX_KEYS", "--keys"},
    {"VGAFX_CAPTURE", "--capture"},
    {"VGAFX_RECORD", "--record"},
    {"VGAFX_RECORD_SIZE", "--record-size"},
    {"VGAFX_SESSION", "--session"},
    {"VGAFX_REPLAY", "--replay"},
    {"VGAFX_REPLAY_FORMAT", "--replay-format"},
    {"VGAFX_LOOK", "--look"},
    {"VGAFX_TIME", "--time"},
    {"VGAFX_SCALE", "--scale"},
};

// The option a variable came from, when the entry point made it from one.
const char* flag_for(const std::vector<std::string>& from_flags, const std::string& variable) {
  // A variable can be listed in from_flags and still have no entry in kFlags; the result is then
  // nullptr and the message names the variable itself.
  bool from_flag = std::find(from_flags.begin(), from_flags.end(), variable) != from_flags.end();
  return from_flag ? flag_of(variable) : nullptr;
}

// A setting in a message: --time "29:00:00" or VGAFX_TIME="29:00:00".
std::string named(const std::string& name, bool flag, const std::string& value) {
  return name + (flag ? " \"" : "=\"") + escaped(value) + "\"";
}

// Accepts digits only, so a sign, a space or an empty text is refused, while leading zeros pass
// ("007" is 7). *out is written only on success, which lets callers hand in a field that already
// holds its default.
bool parse_whole(const char* text, long lo, long hi, long* out) {
  if (!*text) return false;
  long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checked after every digit, not once at the end: v is at most hi before the next
    // multiplication, so a very long row of digits is refused before it can overflow. With hi 16,
    // "170" already stops at 17.
    if (v > hi) return false;
  }
  // The lower bound has to wait for the last digit, because the start of a good number may lie
  // below it: in "05" with lo 1 the first digit gives 0.
  if (v < lo) return false;
  *out = v;
  return true;
}

struct KeyName {
  const char* name;
  int code;  // character code, or -1 for a two-code key
  int scan;  // scan code of a two-code key
};
// The comma needs a name because key_script cuts its text at every comma, so a literal one never
// gets as far as parse_key.
const KeyName kKeyNames[] = {
    {"esc", 27, 0},     {"space", 32, 0},    {"enter", 13, 0},  {"tab", 9, 0},    {"backspace", 8, 0},
    {"comma", 44, 0},   {"f1", -1, 0x3B},    {"f2", -1, 0x3C},  {"f3", -1, 0x3D}, {"f4", -1, 0x3E},
    {"f5", -1, 0x3F},   {"f6", -1, 0x40},    {"f7", -1, 0x41},  {"f8", -1, 0x42}, {"f9", -1, 0x43},
    {"f10", -1, 0x44},  {"f11", -1, 0x85},   {"f12", -1, 0x86}, {"up", -1, 0x48}, {"down", -1, 0x50},
    {"left", -1, 0x4B}, {"right", -1, 0x4D},
};

// Names match exactly, in lower case; other text must be a single printable ASCII character. "up"
// gives the codes 0 and 0x48 with count 2, "a" gives 97 with count 1. A false result leaves the
// item as it was.
bool parse_key(const std::string& key, ScriptItem* item) {
  for (const KeyName& k : kKeyNames) {
    if (key == k.name) {
      if (k.code >= 0) {
        item->codes[0] = k.code;
        item->count = 1;
      } else {
        item->codes[0] = 0;
        item->codes[1] = k.scan;
        item->count = 2;
      }
      item->esc = k.code == 27;
      return true;
    }
  }
  if (key.size() == 1 && key[0] >= 32 && key[0] < 127) {
    item->codes[0] = static_cast<unsigned char>(key[0]);
    item->count = 1;
    item->esc = false;
    return true;
  }
  return false;
}

bool parse_time_of_day(const char* text, long long* ns) {
  int h, m, s;
  char extra;
  // The length is tested first so that the fixed positions read here and in the digit loop lie
  // inside the text.
  if (std::strlen(text) != 8 || text[2] != ':' || text[5] != ':') return false;
  if (std::sscanf(text, "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3) return false;
  // sscanf's %2d also takes leading spaces and a sign, so a field such as "+2" would get through
  // it; this loop insists on a digit at each of the six places.
  for (int i : {0, 1, 3, 4, 6, 7})
    if (text[i] < '0' || text[i] > '9') return false;
  // 24:00:00 and a leap second's :60 are refused. A good time becomes nanoseconds since midnight:
  // "01:02:03" is (1 * 60 + 2) * 60 + 3 = 3723 seconds, times kNsPerSecond.
  if (h > 23 || m > 59 || s > 59) return false;
  *ns = ((h * 60LL + m) * 60 + s) * kNsPerSecond;
  return true;
}

// A whole number with an optional minus sign, within [lo, hi].
bool parse_signed(const std::string& text, long lo, long hi, long* out) {
  bool minus = !text.empty() && text[0] == '-';
  long v;
  // The magnitude is parsed without its sign, so a negative number is bounded by -lo: with lo
  // -1000000, "-5" is read as 5 within 0 to 1000000 and then negated. A lone "-" fails because
  // nothing is left to parse, and "--5" fails on the second sign.
  if (!parse_whole(text.c_str() + (minus ? 1 : 0), 0, minus ? -lo : hi, &v)) return false;
  v = minus ? -v : v;
  // Has an effect only for a range that does not reach zero, since the parse above bounds just one
  // side; for the window's symmetric range it always holds.
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Reads the variables one by one; the first malformed one stops it.
class Parser {
 public:
  explicit Parser(const EnvLookup& lookup) : lookup_(lookup) {}

  // Fills result_.settings in place and returns at the first failure, so when ok is false the
  // settings are only partly read. The order of the blocks matters: some of them depend on values
  // that earlier ones stored.
  ParsedSettings run() {
    Settings& s = result_.settings;
    const char* v;
    // First, so that every message after it names what the user typed.
    if ((v = get("VGAFX_FROM_FLAGS")) && *v) s.from_flags = words(v);
    if ((v = get("VGAFX_HEADLESS")) && !flag("VGAFX_HEADLESS", v, &s.headless)) return result_;
    // pace, timeline and instant_replay default to true, and flag() turns an empty text into
    // false. The *v test keeps an empty variable from switching them off; flags that default to
    // false do without it.
    if ((v = get("VGAFX_PACE")) && *v && !flag("VGAFX_PACE", v, &s.pace)) return result_;
    if ((v = get("VGAFX_TIMELINE")) && *v && !flag("VGAFX_TIMELINE", v, &s.timeline)) return result_;
    if ((v = get("VGAFX_INSTANT_REPLAY")) && *v && !flag("VGAFX_INSTANT_REPLAY", v, &s.instant_replay))
      return result_;
    if ((v = get("VGAFX_FULLSCREEN")) && !flag("VGAFX_FULLSCREEN", v, &s.fullscreen)) return result_;
    if ((v = get("VGAFX_SCALE")) && *v) {
      long n;
      if (!parse_whole(v, 1, 16, &n)) return fail("VGAFX_SCALE", v, "expected a whole number from 1 to 16");
      s.scale = static_cast<int>(n);
    }
    if ((v = get("VGAFX_LOOK")) && *v) {
      if (!std::strcmp(v, "sharp")) s.look = Look::Sharp;
      else if (!std::strcmp(v, "crt")) s.look = Look::Crt;
      else if (!std::strcmp(v, "square")) s.look = Look::Square;
      else return fail("VGAFX_LOOK", v, "expected sharp, crt or square");
    }
    if ((v = get("VGAFX_TIME")) && *v && !parse_time_of_day(v, &s.start_time_ns))
      return fail("VGAFX_TIME", v, "expected HH:MM:SS");
    if ((v = get("VGAFX_KEYS")) && *v && !key_script(v)) return result_;
    // The frame limit is an Esc key press added to the script at that poll, so it reaches the
    // program the same way as a scripted key.
    if ((v = get("VGAFX_FRAMES")) && *v) {
      ScriptItem esc;
      if (!parse_whole(v, 1, kMostPolls, &esc.poll)) return fail("VGAFX_FRAMES", v, "expected a whole number from 1");
      esc.codes[0] = 27;
      esc.count = 1;
      esc.esc = true;
      s.script.push_back(esc);
    }
    // Stability keeps keys of one poll in the order they were given, with the Esc from
    // VGAFX_FRAMES behind them. VGAFX_KEYS="5:a,3:b" with VGAFX_FRAMES=5 gives b at 3, a at 5,
    // then Esc at 5.
    std::stable_sort(s.script.begin(), s.script.end(),
                     [](const ScriptItem& a, const ScriptItem& b) { return a.poll < b.poll; });
    if ((v = get("VGAFX_FAIL_ALLOC")) && *v && !parse_whole(v, 1, 1000000, &s.fail_alloc))
      return fail("VGAFX_FAIL_ALLOC", v, "expected a whole number from 1");
    if ((v = get("VGAFX_FRAME_RANGE")) && *v && !frame_range(v)) return result_;
    if ((v = get("VGAFX_KEYS_LEFT"))) {
      if (!*v) return fail("VGAFX_KEYS_LEFT", v, "expected a file name");
      s.keys_left_file = v;
    }
    if ((v = get("VGAFX_CAPTURE"))) {
      if (!*v) return fail("VGAFX_CAPTURE", v, "expected a folder");
      s.capture_dir = v;
    }
    if ((v = get("VGAFX_CAPTURE_VIEW"))) {
      const char* colon = std::strchr(v, ':');
      // The split is at the first colon, so the folder may contain colons but the view's name
      // cannot: "main:out/a:b" is the view main and the folder out/a:b. Both parts must be
      // non-empty.
      if (!colon || colon == v || !colon[1]) return fail("VGAFX_CAPTURE_VIEW", v, "expected VIEW:FOLDER");
      s.capture_view.assign(v, colon);
      s.capture_view_dir = colon + 1;
    }
    if ((v = get("VGAFX_RECORD"))) {
      RecordFormat format;
      // The format is parsed only to check the ending and is not stored; it can be had again from
      // record_file. An empty value fails here too, as it has no ending.
      if (!record_format_of(v, &format))
        return fail("VGAFX_RECORD", v, "expected FILE.gif, FILE.mp4, FILE.mkv or FILE.webm");
      s.record_file = v;
    }
    if ((v = get("VGAFX_RECORD_SIZE")) && *v && !parse_record_size(v, &s.record_size))
      return fail("VGAFX_RECORD_SIZE", v, "expected raw or 4:3");
    if ((v = get("VGAFX_RECORD_LOOP")) && !flag("VGAFX_RECORD_LOOP", v, &s.record_loop)) return result_;
    if ((v = get("VGAFX_F9_FORMAT")) && *v && !format_name("VGAFX_F9_FORMAT", v, &s.f9_ending)) return result_;
    if ((v = get("VGAFX_REPLAY_FORMAT")) && *v && !format_name("VGAFX_REPLAY_FORMAT", v, &s.replay_ending))
      return result_;
    if ((v = get("VGAFX_SCREENSHOT")) && *v) {
      if (!std::strcmp(v, "raw")) s.screenshot = ScreenshotKind::Raw;
      else if (!std::strcmp(v, "4:3")) s.screenshot = ScreenshotKind::FourThree;
      else if (!std::strcmp(v, "window")) s.screenshot = ScreenshotKind::Window;
      else return fail("VGAFX_SCREENSHOT", v, "expected raw, 4:3 or window");
    }
    // Must come before VGAFX_REPLAY, whose check below reads continue_live to decide whether a
    // session may be replayed and recorded in the same run.
    if ((v = get("VGAFX_CONTINUE")) && !flag("VGAFX_CONTINUE", v, &s.continue_live)) return result_;
    if ((v = get("VGAFX_SESSION"))) {
      if (!*v) return fail("VGAFX_SESSION", v, "expected a file name");
      s.session_file = v;
    }
    if ((v = get("VGAFX_REPLAY"))) {
      if (!*v) return fail("VGAFX_REPLAY", v, "expected a session file");
      if (!s.session_file.empty() && !s.continue_live)
        return fail("VGAFX_REPLAY", v, "a run replays a session or records one, not both");
      s.replay_file = v;
    }
    // Can be judged only once VGAFX_REPLAY has been read. The value reported is a fixed "1"
    // because that is the only text that sets continue_live.
    if (s.continue_live && s.replay_file.empty())
      return fail("VGAFX_CONTINUE", "1", "continues a replay: VGAFX_REPLAY names none");
    if ((v = get("VGAFX_SESSION_COPY"))) {
      if (!*v) return fail("VGAFX_SESSION_COPY", v, "expected a file name");
      s.session_copy_file = v;
    }
    if ((v = get("VGAFX_SAVE_DIR")) && *v) s.save_dir = v;
    if ((v = get("VGAFX_LAUNCHER")) && !flag("VGAFX_LAUNCHER", v, &s.launcher)) return result_;
    if ((v = get("VGAFX_SHOW_CONTROL")) && *v) s.show_control_file = v;
    if ((v = get("VGAFX_SHOW_STATUS")) && *v) s.show_status = v;
    if ((v = get("VGAFX_SHOW_SECONDS")) && *v && !parse_whole(v, 1, 86400, &s.show_seconds))
      return fail("VGAFX_SHOW_SECONDS", v, "expected a whole number of seconds from 1");
    if ((v = get("VGAFX_WINDOW")) && *v && !parse_window_geometry(v, &s.window))
      return fail("VGAFX_WINDOW", v, "expected X,Y,W,H or X,Y,W,H,fullscreen (W and H from 1)");
    if ((v = get("VGAFX_WINDOW_OUT"))) {
      if (!*v) return fail("VGAFX_WINDOW_OUT", v, "expected a file name");
      s.window_out_file = v;
    }
    if ((v = get("VGAFX_ENGINE")) && !engine(v, &s)) return result_;
    return result_;
  }

 private:
  const char* get(const char* variable) { return lookup_(variable); }

  // "SHM_FD,SOCKET_FD": two descriptors the viewer left open for the program.
  bool engine(const char* text, Settings* s) {
    const char* comma = std::strchr(text, ',');
    long shm = 0, socket = 0;
    // Tests run left to right, so comma is known to be non-null before it is used. "3,4,5" fails
    // because the second part, "4,5", is not a number. The two fields are set only after
    // everything has passed and otherwise keep their -1.
    if (!comma || !parse_whole(std::string(text, comma).c_str(), 0, 1023, &shm) ||
        !parse_whole(comma + 1, 0, 1023, &socket) || shm == socket) {
      fail("VGAFX_ENGINE", text, "expected two descriptors SHM,SOCKET (set by the viewer)");
      return false;
    }
    s->engine_shm_fd = static_cast<int>(shm);
    s->engine_socket_fd = static_cast<int>(socket);
    return true;
  }

  // Returns the whole result so that run() can return it directly; the bool helpers ignore it and
  // return false. The value is kept as given and is escaped only when the message is built. The
  // option is looked up in from_flags, which is why run() reads that list first.
  ParsedSettings& fail(const char* variable, const char* value, const char* why) {
    result_.ok = false;
    const char* flag = flag_for(result_.settings.from_flags, variable);
    result_.error = SettingsError{variable, value, why, flag ? flag : ""};
    return result_;
  }

  // The names of a list separated by commas or spaces.
  static std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    std::string word;
    // The loop has no end condition because the terminating zero is handled as one more separator:
    // the last word is stored first, and only then does the function return. Empty words are
    // dropped, so "A,,B C" gives A, B and C.
    for (const char* p = text;; ++p) {
      if (*p && *p != ',' && *p != ' ') {
        word += *p;
        continue;
      }
      if (!word.empty()) out.push_back(word);
      word.clear();
      if (!*p) return out;
    }
  }

  bool flag(const char* variable, const char* text, bool* out) {
    if (std::strcmp(text, "1") == 0) {
      *out = true;
      return true;
    }
    if (std::strcmp(text, "0") == 0 || !*text) {
      *out = false;
      return true;
    }
    fail(variable, text, "expected 0 or 1");
    return false;
  }

  // Appends one ScriptItem for each N:KEY in the order written; run() sorts them later. Items
  // before a bad one stay in the script, but the result is then marked as failed.
  bool key_script(const char* text) {
    std::string all(text);
    size_t start = 0;
    // start may equal the size after a trailing comma. The item is then empty, has no colon and is
    // refused, so "5:a," is an error and not one key.
    while (start <= all.size()) {
      size_t comma = all.find(',', start);
      std::string item_text = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // Only the first colon separates, so the colon itself can be a key: "5::" presses ':' at
      // poll 5.
      size_t colon = item_text.find(':');
      if (colon == std::string::npos) {
        fail("VGAFX_KEYS", text, "items are N:KEY");
        return false;
      }
      ScriptItem item;
      if (!parse_whole(item_text.substr(0, colon).c_str(), 1, kMostPolls, &item.poll)) {
        fail("VGAFX_KEYS", text, "N must be a whole number from 1");
        return false;
      }
      if (!parse_key(item_text.substr(colon + 1), &item)) {
        fail("VGAFX_KEYS", text,
             "unknown key (esc, space, enter, tab, backspace, comma, f1-f12, up, down, left, right or one "
             "printable character)");
        return false;
      }
      result_.settings.script.push_back(item);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return true;
  }

  // A format named by its ending without the dot: gif, mp4, mkv or webm.
  bool format_name(const char* variable, const char* text, std::string* ending) {
    RecordFormat format;
    // The "x" supplies the file name that record_format_of demands before the ending. The last
    // comparison refuses longer texts that merely end well, such as "a.gif", and it may read
    // format only because record_format_of has succeeded by then.
    if (std::strchr(text, '/') || !record_format_of(std::string("x.") + text, &format) ||
        std::string(".") + text != record_ending(format)) {
      fail(variable, text, "expected gif, mp4, mkv or webm");
      return false;
    }
    *ending = record_ending(format);
    return true;
  }

  bool frame_range(const char* text) {
    Settings& s = result_.settings;
    const char* dash = std::strchr(text, '-');
    std::string first = dash ? std::string(text, dash) : std::string(text);
    // Both numbers are written straight into the settings, so the order test compares fresh values
    // and a failure can leave them changed. Equal ends are allowed: "5-5" takes one frame.
    if (!dash || !parse_whole(first.c_str(), 1, kMostPolls, &s.first_frame) ||
        !parse_whole(dash + 1, 1, kMostPolls, &s.last_frame) || s.last_frame < s.first_frame) {
      fail("VGAFX_FRAME_RANGE", text, "expected FIRST-LAST, whole numbers from 1");
      return false;
    }
    return true;
  }

  // A reference, not a copy: the parser must not outlive the caller's lookup. parse_settings keeps
  // to this by using a temporary Parser within one expression.
  const EnvLookup& lookup_;
  ParsedSettings result_;
};

}  // namespace

ParsedSettings parse_settings(const EnvLookup& lookup) { return Parser(lookup).run(); }

// Endings are compared with their case, so "A.GIF" is refused. So are ".gif" and "out/.gif", which
// have no name before the ending. *format is untouched when the result is false.
bool record_format_of(const std::string& path, RecordFormat* format) {
  static const RecordFormat kAll[] = {RecordFormat::Gif, RecordFormat::Mp4, RecordFormat::Mkv, RecordFormat::Webm};
  for (RecordFormat f : kAll) {
    std::string ending = record_ending(f);
    // A name, not only the ending, and not a folder.
    if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0 &&
        path[path.size() - ending.size() - 1] != '/') {
      *format = f;
      return true;
    }
  }
  return false;
}

const char* record_ending(RecordFormat format) {
  switch (format) {
    case RecordFormat::Mp4: return ".mp4";
    case RecordFormat::Mkv: return ".mkv";
    case RecordFormat::Webm: return ".webm";
    // Gif leaves the switch for the shared return below, so the function returns a valid ending
    // for any value. With no default label, compilers can warn when a new format is not handled
    // here.
    case RecordFormat::Gif: break;
  }
  return ".gif";
}

bool parse_record_size(const char* text, RecordSize* size) {
  if (std::strcmp(text, "raw") == 0) {
    *size = RecordSize::Raw;
  } else if (std::strcmp(text, "4:3") == 0) {
    *size = RecordSize::FourThree;
  } else {
    return false;
  }
  return true;
}

bool parse_window_geometry(const char* text, WindowGeometry* out) {
  std::vector<std::string> fields;
  std::string all(text);
  size_t start = 0;
  for (;;) {
    size_t comma = all.find(',', start);
    // Empty fields are kept, so "1,2,,4" has four fields and fails on the empty width instead of
    // shifting the height into its place.
    fields.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 4 && !(fields.size() == 5 && fields[4] == "fullscreen")) return false;
  // Positions may be negative, sizes may not. The size starts at 1 because a width of 0 means that
  // no geometry was given.
  constexpr long kFar = 1000000, kLargest = 32767;
  long x, y, w, h;
  if (!parse_signed(fields[0], -kFar, kFar, &x) || !parse_signed(fields[1], -kFar, kFar, &y) ||
      !parse_whole(fields[2].c_str(), 1, kLargest, &w) || !parse_whole(fields[3].c_str(), 1, kLargest, &h))
    return false;
  *out = WindowGeometry{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h),
                        fields.size() == 5};
  return true;
}

// The reverse of parse_window_geometry: the text it makes for a parsed geometry reads back as the
// same values, with the fifth field present only for fullscreen.
std::string format_window_geometry(const WindowGeometry& g) {
  std::string text =
      std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.w) + "," + std::to_string(g.h);
  return g.fullscreen ? text + ",fullscreen" : text;
}

std::string escaped(const std::string& text) {
  std::string out;
  // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 text, do not turn
  // negative and count as control characters; they pass through unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Room for the backslash, the x, two hex digits and the terminating zero; a tab becomes
      // \x09.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

const char* flag_of(const std::string& variable) {
  for (const auto& [name, flag] : kFlags)
    if (variable == name) return flag;
  return nullptr;
}

std::string setting_as_given(const Settings& settings, const std::string& variable, const std::string& value) {
  const char* flag = flag_for(settings.from_flags, variable);
  return flag ? named(flag, true, value) : named(variable, false, value);
}

// Uses the option that fail() stored in the error, so no Settings are needed here. A scale of 99
// set by variable gives: vgafx: VGAFX_SCALE="99" is malformed: expected a whole number from 1 to
// 16.
std::string settings_error_line(const SettingsError& error) {
  std::string given =
      error.flag.empty() ? named(error.variable, false, error.value) : named(error.flag, true, error.value);
  return "vgafx: " + given + " is malformed: " + error.why + "\n";
}

}  // namespace host
