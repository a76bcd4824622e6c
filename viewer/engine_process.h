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
// through the viewer to the viewer's own, unchanged; the last line it wrote
// (on standard error, else on standard output: the programs of the time
// reported their failures there) is kept for the line that says why it ended.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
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
  std::string last_error;  // the last line it wrote on standard error, else on standard output
};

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
  pid_t pid() const { return pid_; }

  // The newest frame, when one came since the last call.
  bool take_frame(host::Display* into, Figures* figures);
  std::string take_output();
  // The name F12 asked the window's picture to be saved under (with the
  // frame it asked at), when it asked since the last call.
  bool take_window_shot(std::string* path, long* frame);
  void send(host::EngineMessage type, int value = 0);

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

  std::mutex lock_;  // guards what follows
  bool frame_new_ = false;
  host::Display pending_;
  Figures figures_;
  std::string printed_;
  std::string window_shot_;
  long window_shot_frame_ = 0;
  // The last line written on a stream, for saying why a program ended.
  struct LastLine {
    std::string complete, partial;
    void add(char c);
    std::string line() const;
  };
  LastLine last_printed_, last_error_;
};

}  // namespace viewer
