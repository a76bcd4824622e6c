// engine_process.h - one program running as the viewer's engine: its process,
// the display it hands over, the text it prints and how it ended.
//
//   EngineProcess engine(wake);             // wake: called from other threads
//   if (!engine.start("/path/bin/volblob", {}, &why)) ...
//   if (engine.take_frame(&host::g_display, &figures)) ...show it...
//   engine.send(host::EngineMessage::kKey, 27);
//   std::string text = engine.take_output();  // what it printed on stdout
//   if (engine.ended(&end)) ...
//
// The program runs in the viewer's current folder with the viewer's
// environment plus VGAFX_ENGINE, in a process group of its own (the viewer
// passes the terminal's signals on). Its standard output and error pass
// through the viewer to the viewer's own, unchanged. The last line it wrote
// on standard error that is not one of the host's notices (notice_lines.h),
// else, when it ended before it showed a picture, its last line on standard
// output (the programs of the time reported a failed start there), is kept
// for the line that says why it ended (ending_line).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_link.h"
#include "display.h"
#include "time_control.h"

namespace viewer {

// What the status line shows, as the engine's host last counted it.
struct Figures {
  host::TimeStatus time;
  bool recording_on = false;
  bool encoder_behind = false;
};

struct Ending {
  bool signalled = false;
  int code = 0;            // the exit status, or the signal
  bool hung = false;       // ended by the viewer: it stopped answering
  std::string last_error;  // its own last error line, as above; empty: none
};

// What the window says of NAME's end; empty when it ended as a program ends
// (status 0, or by the user's interrupt or a signal the viewer passed on).
std::string ending_line(const std::string& name, const Ending& end, bool signal_passed_on);

class EngineProcess {
 public:
  explicit EngineProcess(std::function<void()> wake) : wake_(std::move(wake)) {}
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // The program, its arguments, the folder it runs in (empty: the viewer's)
  // and the variables ("NAME=VALUE") it gets beside the viewer's.
  struct Launch {
    std::string program;
    std::vector<std::string> args;
    std::string folder;
    std::vector<std::string> env;
    bool quiet = false;  // what it prints is dropped (a menu tile's preview)
  };
  bool start(const Launch& launch, std::string* why);
  bool running() const { return pid_ > 0 && !reaped_; }
  // From now on what it prints is passed on (a preview enlarged).
  void speak() { quiet_ = false; }
  // From now on what it prints is dropped (a program replaced by a new build).
  void hush() { quiet_ = true; }
  pid_t pid() const { return pid_; }

  // The newest frame, when one came since the last call, and the view that
  // came with it (view_window.h).
  bool take_frame(host::Display* into, Figures* figures, host::ShownView* view = nullptr);
  std::string take_output();
  // The name F12 asked the window's picture to be saved under (with the
  // frame it asked at), when it asked since the last call.
  bool take_window_shot(std::string* path, long* frame);
  void send(host::EngineMessage type, int value = 0);

  // Edit and continue (engine_link.h): the frame the session copy asked for
  // ends at (-1: it could not be written), and the frame a continued run's
  // replay reached; each true once per answer.
  bool take_session_copied(long* poll);
  bool take_cut(long* poll);
  // How much it has printed on standard output since it started, quiet or
  // not: the bytes and their checksum. Called when the engine has said that
  // all of it was read (at a copy or a cut), it is all of it.
  struct Printed {
    long long bytes = 0;
    uint64_t checksum = 14695981039346656037ULL;
    bool operator==(const Printed&) const = default;
  };
  Printed printed_so_far();

  // Real time (monotonic ns) of the last message from the engine.
  long long last_heard_ns() const { return last_heard_.load(); }
  // Ends it at once (SIGKILL), as one that stopped answering.
  void kill_hung();
  void signal(int sig);
  // True once the process has ended (then *end says how); never blocks.
  bool ended(Ending* end);

 private:
  void read_messages();
  void read_output();
  void count_printed(const char* p, size_t n);
  void close_all();

  std::function<void()> wake_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool hung_ = false;
  int end_status_ = 0;
  int socket_ = -1, shm_ = -1, out_pipe_ = -1, err_pipe_ = -1;
  host::EngineFrame* shared_ = nullptr;
  std::thread message_thread_, output_thread_;
  std::atomic<bool> socket_gone_{false}, output_gone_{false}, quiet_{false};
  std::atomic<long long> last_heard_{0};

  std::mutex reading_;  // held from a read of the output until it is counted
  std::mutex lock_;     // guards what follows
  Printed printed_count_;
  long copied_poll_ = 0, cut_poll_ = 0;
  bool copied_new_ = false, cut_new_ = false;
  bool frame_new_ = false;
  host::Display pending_;
  std::unique_ptr<host::ShownView> pending_view_ = std::make_unique<host::ShownView>();
  Figures figures_;
  std::string printed_;
  std::string window_shot_;
  long window_shot_frame_ = 0;
  // The last line written on a stream, for saying why a program ended;
  // on standard error the host's notices are passed over.
  struct LastLine {
    bool skip_notices = false;
    std::string complete, partial;
    void add(char c);
    std::string line() const;
  };
  LastLine last_printed_, last_error_{true, {}, {}};
  bool pictured_ = false;  // it has handed a picture (not text mode) at a frame boundary
};

}  // namespace viewer
