// post.js - appended to every program's JavaScript in the browser build.
//
// A program's main() first returns to the page when it first sleeps (Asyncify
// unwinds it), and its real return later lands in a timer callback, where no
// start-up code is waiting for it. Finish it here as a return from main
// finishes natively: exit(status), so that atexit handlers run, the streams
// are flushed and Module.onExit hears the status.
addOnPostRun(function () {
  if (!Asyncify.currData) return;  // main returned without ever sleeping
  Asyncify.whenDone().then(function (status) {
    try {
      exit(status);
    } catch (e) {
      if (!(e instanceof ExitStatus)) throw e;
    }
  });
});

// Standard output stays a terminal (so the host clears it as it clears a
// real one), but every byte goes to the page as it is written, line breaks
// and all, when the page asks for them (Module.vgafxWrite): its text screen
// then shows a partial line at once and keeps exactly what the program wrote.
if (Module["vgafxWrite"]) {
  TTY.default_tty_ops.put_char = function (tty, val) {
    if (val !== null) Module["vgafxWrite"](val);
  };
  TTY.default_tty_ops.flush = function () {};
}
