// platform_posix.cpp - what the host needs of a POSIX machine: clocks and
// sleeping, the terminal on standard input, and the signals that end a run.
//
// The terminal is put into raw keys (no echo, no line buffering; Ctrl+C still
// signals) while a program runs in the window backend, and restored on every
// way out, also from a signal handler. SIGINT, SIGTERM and SIGHUP are noted
// and acted on at the next host call (signal_pending), within two seconds at
// most; further signals only wait for that, so that a recording is always
// finished. SIGUSR1 asks for Esc; SIGPIPE is ignored.
//
// Standard output and standard error pass through streams of the host's own
// (the same bytes, the same buffering), so that the host knows when the
// program's last text left its line open: where both go to one terminal,
// pipe or file, anything on standard error then starts on a line of its own
// ("Initializing........" and then "vgafx: saved ..." below it, not run on).
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ext/stdio_sync_filebuf.h>
#include <iostream>

#include "platform.h"
#include "terminal.h"

namespace host {

// --- standard output and standard error -----------------------------------------

namespace {

bool g_line_open = false;   // the program's last text on standard output did not end its line
bool g_same_place = false;  // standard output and standard error reach one terminal, pipe or file

size_t write_all(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

ssize_t write_output(void*, const char* bytes, size_t size) {
  size_t done = write_all(STDOUT_FILENO, bytes, size);
  if (done > 0) g_line_open = bytes[done - 1] != '\n';
  return static_cast<ssize_t>(done);
}

ssize_t write_error(void*, const char* bytes, size_t size) {
  std::fflush(stdout);  // what the program printed first comes first
  end_open_line();
  return static_cast<ssize_t>(write_all(STDERR_FILENO, bytes, size));
}

bool same_place(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Put in place before main, so that every byte the program prints passes
// through them; the C++ streams are pointed at them too (allocated for
// good: they are flushed at exit after the static objects are gone).
struct StandardStreams {
  StandardStreams() {
    g_same_place = same_place(STDOUT_FILENO, STDERR_FILENO);
    FILE* out = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_output, nullptr, nullptr});
    FILE* err = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_error, nullptr, nullptr});
    if (!out || !err) return;
    setvbuf(out, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    setvbuf(err, nullptr, _IONBF, 0);
    stdout = out;
    stderr = err;
    std::cout.rdbuf(new __gnu_cxx::stdio_sync_filebuf<char>(out));
    std::cerr.rdbuf(new __gnu_cxx::stdio_sync_filebuf<char>(err));
  }
} g_standard_streams;

}  // namespace

void end_open_line() {
  if (!g_line_open || !g_same_place) return;
  g_line_open = false;
  write_all(STDERR_FILENO, "\n", 1);
}

// --- clocks -----------------------------------------------------------------

long long platform_monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long long platform_time_of_day_ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local;
  localtime_r(&secs, &local);
  return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000000LL + ts.tv_nsec;
}

void platform_sleep_ns(long long ns) {
  if (ns <= 0) return;
  timespec ts{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  nanosleep(&ts, nullptr);
}

void platform_yield() {}

// --- the terminal -------------------------------------------------------------

namespace {

bool g_terminal_raw = false;
termios g_saved_termios;

bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Async-signal-safe: tcsetattr only.
void put_terminal_back() {
  if (g_terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

}  // namespace

void terminal_take() {
  if (g_terminal_raw || !isatty(STDIN_FILENO) || !in_foreground()) return;
  if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
  termios raw = g_saved_termios;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_terminal_raw = true;
}

bool terminal_is_raw() { return g_terminal_raw; }

void terminal_set(const struct termios& settings) {
  // Even from the background (after Ctrl+Z and bg) the settings go back:
  // with SIGTTOU blocked the change is made instead of stopping us.
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void terminal_restore() {
  if (!g_terminal_raw) return;
  terminal_set(g_saved_termios);
  g_terminal_raw = false;
}

int terminal_read_keys(unsigned char* buffer, int size) {
  // A program in the background leaves the terminal's keys to the shell.
  if (!g_terminal_raw || !in_foreground()) return 0;
  ssize_t n = read(STDIN_FILENO, buffer, static_cast<size_t>(size));
  return n > 0 ? static_cast<int>(n) : 0;
}

// --- signals ------------------------------------------------------------------

namespace {

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_esc_request = 0;

void on_signal(int sig) {
  // A second signal while the first is being handled changes nothing: the
  // alarm already bounds the time to the exit, and leaving now would cut a
  // recording short.
  if (g_signal) return;
  g_signal = sig;
  alarm(2);  // the program reaches a host call well within this
}

// SIGUSR1 presses Esc, as closing the window does: the launcher of the show
// ends each program this way once its time is up.
void on_usr1(int) { g_esc_request = 1; }

void on_alarm(int) {
  put_terminal_back();
  _exit(128 + (g_signal ? g_signal : SIGALRM));
}

void handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void signals_install() {
  handle(SIGINT, on_signal);
  handle(SIGTERM, on_signal);
  handle(SIGHUP, on_signal);
  handle(SIGPIPE, SIG_IGN);
  handle(SIGUSR1, on_usr1);
  handle(SIGALRM, on_alarm);
}

int signal_pending() { return g_signal; }

bool esc_request_take() {
  if (!g_esc_request) return false;
  g_esc_request = 0;
  return true;
}

void signals_finishing() {
  if (g_signal) alarm(2);
}

}  // namespace host
