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

// What the page's timeline (rewind.js) needs of the machine to keep a copy
// of the program at a frame boundary and put it back: the memory, the stack
// pointer (a global of the module, outside the memory), the Asyncify data
// the sleeping program's stack is unwound into, and which files are open
// where (the file system's streams live outside the memory).
Module["vgafxMachine"] = {
  memory: function () { return HEAPU8; },
  stackPointer: function () { return stackSave(); },
  setStackPointer: function (sp) { stackRestore(sp); },
  // The unwound stack of the sleeping program, or null while it runs (or
  // before it first sleeps, or after it has ended).
  sleeping: function () { return Asyncify.state === Asyncify.State.Normal && Asyncify.currData ? Asyncify.currData : null; },
  setSleeping: function (data) { Asyncify.currData = data; },
  openFiles: function () {
    return FS.streams.map(function (s, fd) { return s ? fd + ":" + s.path + "@" + s.position : ""; }).join(",");
  },
};
