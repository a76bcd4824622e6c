// rewind.js - the program page's timeline: back and forth through the frames
// the program has shown, and on again from any of them.
//
//   const timeline = vgafxTimeline.create(page);  // one for each run (vgafx.js)
//   timeline.install(Module);     // before the program starts
//   timeline.range()              // { first, last, view }: frame numbers kept
//   timeline.go(frame)            // show a kept frame (while paused)
//   timeline.goBy(frames)         // that many frames back (< 0) or forward
//   timeline.resumeHere()         // play on from the frame shown
//   timeline.revive(page, Module, index, done)  // after the end: a new run
//                                 // of the program takes over, at a kept frame
//
// How: every value the program gets from the page (program time, speed,
// whether it is paused, keys, the time of day, the page's answer to a
// finished frame) passes through the functions install() puts on the
// Module, and while the program runs they are noted in order on a tape.
// Every SNAPSHOT_EVERY frames, at the frame boundary, the host waits once
// (window_web.cpp): its stack is then unwound into the wasm memory, and the
// timeline keeps the memory pages that changed since the last copy, with
// what lives outside the memory: the stack pointer (a global of the module),
// the Asyncify data of the sleeping program and the page's own state of the
// run (its text screen, the frame count). To show an earlier frame it puts
// back the nearest copy at or before it and lets the program run forward to
// the frame, fed from the tape, with no wait handing the thread to the
// browser and nothing drawn (vgafxFast): the frames are those first shown.
// The program is put back only while it sleeps (it always does between the
// page's events), and its sleep's wake-up then rewinds the stack of the copy.
//
// What the page must hand over (`page`):
//   live        { programMs, speed, paused, nextEvent, timeOfDay, frameShown }
//               the page's own answers to the program
//   frameRan(n) frame n was run again on the way to a frame (the count)
//   save()      the page's state of the run, to keep with a copy
//   restore(s)  puts it back
//   arrived()   the frame gone to is on the screen
//   machine     the Module's vgafxMachine (post.js), once the runtime is up
//   heapEnd()   the end of the program's heap (_vgafx_web_heap_end)
//   show()      draws the display as it stands (the Module's
//               _vgafx_web_present_display)
//
// After the end: a program that has ended cannot be put back (nothing of it
// sleeps, and its runtime has closed its files and stopped taking calls), so
// a new run of it takes the frames over (revive): it runs, fast and not
// drawn, on values of its own that are not noted, to its first frame
// boundary, where the first run's first copy was kept, and is put back there
// at the kept frame wanted: the memory, the stack and the sleeping program
// are then the copy's, and its open files, which are the browser's, are
// checked to be the copies', so it plays on from any kept frame as the first
// run would.
//
// Bounded: the copies' pages and the copy of the last one it compares with
// stay within BUDGET_BYTES; the oldest copies go first, and with them the
// frames before the new oldest one.
(function () {
  "use strict";

  const PAGE = 4096;                     // bytes compared and kept as one
  const SNAPSHOT_EVERY = 60;             // frames between copies, at least
  const SNAPSHOT_EVERY_MOST = 700;       // and at most, on a slow machine
  const BUDGET_BYTES = 256 * 1024 * 1024;
  // A smaller budget for a test of what goes when it is reached.
  const budget = () => window.vgafxTimelineBudgetBytes || BUDGET_BYTES;
  const SHOW_DISPLAY = 2;                // vgafxFrameShown: draw the display as it stands

  function create(page) {
    // "live": noted; "replay": fed from the tape; "browse": paused on a kept
    // frame; "revive": a new run on its way to its first frame (see revive)
    let mode = "live";
    const tape = [];      // the values the program got, in order
    let tapeBase = 0;     // the position of tape[0]
    let pos = 0;          // replay: the position of the next value to feed
    // The frames kept: frame i (from frameBase) is number frameNo[i], its
    // page answer the value at framePos[i] - 1 on the tape, at program time
    // frameMs[i].
    const frameNo = [], framePos = [], frameMs = [];
    let frameBase = 0;
    let view = -1;        // the index of the frame on the screen
    let target = -1;      // replay: the index it runs to
    let afterArrival = null;
    // Browsing, the program waits in its frame boundary's loop: asks whether
    // it is paused, sleeps, takes no keys, and asks again. Its state at each
    // question is the one just after the frame, so it goes on there (fed, or
    // live) at its next question.
    let onNextQuestion = null;
    const snapshots = []; // { id, index, pos, sp, data, page }
    let nextId = 0;
    let every = SNAPSHOT_EVERY;  // frames between copies now (see takeSnapshot)
    // versions[p]: the contents of page p from copy `id` on, oldest first.
    const versions = [];
    let mirror = new Uint8Array(0);  // the memory as the newest copy has it
    let extent = 0;                  // bytes compared: the highest heap end seen
    let keptBytes = 0;
    const stats = { snapshots: 0, pagesKept: 0, replayedFrames: 0, error: null };
    let revival = null;   // revive: { index (the kept frame wanted), done, ms }

    const tapeEnd = () => tapeBase + tape.length;
    const lastIndex = () => frameBase + frameNo.length - 1;
    const at = (array, index) => array[index - frameBase];

    function fed() {
      if (pos < tapeEnd()) return tape[pos++ - tapeBase];
      // Cannot happen while the tape holds every value: say so and stop there.
      stats.error = `the tape ended at ${pos} on the way to frame ${at(frameNo, target)}`;
      mode = "browse";
      return 0;
    }

    // A value from the page, noted while live, fed while running forward;
    // browsing, the program waits paused and gets no keys; a new run on its
    // way to its first frame gets `reviving`'s.
    function taped(live, browsing, reviving) {
      return (...args) => {
        if (mode === "replay") return fed();
        if (mode === "browse") return browsing(...args);
        if (mode === "revive") return reviving(...args);
        const value = Number(live(...args));
        tape.push(value);
        return value;
      };
    }

    function frameShown(n) {
      if (mode === "revive") return 0;
      if (mode === "replay") {
        const answer = fed();
        ++view;
        ++stats.replayedFrames;
        page.frameRan(n);
        if (view !== target) return answer;
        mode = "browse";
        queueMicrotask(arrive);
        return answer | SHOW_DISPLAY;
      }
      const answer = Number(page.live.frameShown(n));
      if (mode !== "live") return answer;
      tape.push(answer);
      frameNo.push(n);
      framePos.push(tapeEnd());
      frameMs.push(page.live.programMs());
      view = lastIndex();
      return answer;
    }

    function arrive() {
      page.arrived();
      const next = afterArrival;
      afterArrival = null;
      if (next !== null) go(next);
    }

    // --- copies --------------------------------------------------------------

    // The files the program has open, and where, are the browser's, not in
    // the memory: a copy is put back only while they are as they were. A
    // program that opens or closes one starts the kept frames anew.
    function snapshotDue() {
      if (mode === "revive") return Boolean(page.machine);  // the first frame: put back there
      if (mode !== "live" || !page.machine) return false;
      const last = snapshots[snapshots.length - 1];
      if (last && last.files !== page.machine.openFiles()) forgetAll();
      else if (last && view - last.index < every) return false;
      return true;
    }

    function forgetAll() {
      while (snapshots.length > 1) dropOldest();
      snapshots.length = 0;
      versions.length = 0;
      mirror.fill(0);
      keptBytes = 0;
    }

    // Called once the program's stack is unwound at frame boundary `view`.
    // A copy costs a frame's time or more on a slow phone: copies are then
    // spaced out so that they take at most 1% of the time and the program
    // keeps its rate (going back replays a little further instead).
    function takeSnapshot() {
      const started = performance.now();
      copyMemory();
      const costMs = performance.now() - started;
      every = Math.min(SNAPSHOT_EVERY_MOST, Math.max(SNAPSHOT_EVERY, Math.ceil(costMs * 7)));
    }

    function copyMemory() {
      const machine = page.machine;
      const data = machine.sleeping();
      if (!data) return;
      const sp = machine.stackPointer();
      const mem = machine.memory();
      const heapEnd = Math.min(mem.length, Math.ceil(page.heapEnd() / PAGE) * PAGE);
      if (heapEnd > extent) extent = heapEnd;
      if (mirror.length < extent) {
        const grown = new Uint8Array(extent);
        grown.set(mirror);
        mirror = grown;
      }
      const id = nextId++;
      const now = new Int32Array(mem.buffer, mem.byteOffset, extent / 4);
      const before = new Int32Array(mirror.buffer, 0, extent / 4);
      const words = PAGE / 4;
      for (let p = 0, w = 0; w < now.length; ++p, w += words) {
        let same = true;
        for (let i = w, end = w + words; i < end; ++i) {
          if (now[i] !== before[i]) {
            same = false;
            break;
          }
        }
        if (same) continue;
        const contents = mem.slice(p * PAGE, (p + 1) * PAGE);
        mirror.set(contents, p * PAGE);
        (versions[p] || (versions[p] = [])).push({ id, contents });
        keptBytes += PAGE;
      }
      snapshots.push({ id, index: view, pos: tapeEnd(), sp, data, page: page.save(), files: machine.openFiles() });
      stats.snapshots = snapshots.length;
      while (keptBytes + mirror.length > budget() && snapshots.length > 1) dropOldest();
      stats.pagesKept = keptBytes / PAGE;
    }

    // The oldest copy goes, and the frames and tape before the next one.
    function dropOldest() {
      snapshots.shift();
      const oldest = snapshots[0];
      for (const list of versions) {
        if (!list) continue;
        let j = 0;
        while (j + 1 < list.length && list[j + 1].id <= oldest.id) ++j;
        if (j > 0) {
          list.splice(0, j);
          keptBytes -= j * PAGE;
        }
      }
      const gone = oldest.index - frameBase;
      frameNo.splice(0, gone);
      framePos.splice(0, gone);
      frameMs.splice(0, gone);
      frameBase = oldest.index;
      tape.splice(0, oldest.pos - tapeBase);
      tapeBase = oldest.pos;
    }

    // The memory as copy `id` had it, written into `out`.
    function rebuild(id, out) {
      for (let p = 0; p * PAGE < extent; ++p) {
        const list = versions[p];
        let v = null;
        if (list) for (let j = list.length - 1; j >= 0 && !v; --j) if (list[j].id <= id) v = list[j];
        if (v) out.set(v.contents, p * PAGE);
        else out.fill(0, p * PAGE, (p + 1) * PAGE);
      }
    }

    // --- going to a frame ------------------------------------------------------

    function range() {
      if (!frameNo.length || !snapshots.length) return null;
      const first = snapshots[0].index;
      return { first: at(frameNo, first), last: at(frameNo, lastIndex()), view: at(frameNo, view),
               firstIndex: first, lastIndex: lastIndex(), viewIndex: view };
    }

    // Whether the program can be put back now: it sleeps, with copies kept.
    function ready() {
      return Boolean(page.machine && page.machine.sleeping() && snapshots.length && mode !== "replay" &&
                     mode !== "ended" && onNextQuestion === null && snapshots[0].files === page.machine.openFiles());
    }

    // Shows kept frame `index` (an index of the frames, not its number).
    function go(index) {
      if (mode === "revive") {  // the new run is on its way: the frame it is put back at
        revival.index = index;
        return true;
      }
      if (mode === "replay" || onNextQuestion === "replay") {  // on the way to another: this one next
        afterArrival = index;
        return true;
      }
      if (!ready()) return false;
      const wanted = Math.max(snapshots[0].index, Math.min(lastIndex(), index));
      if (wanted === view && mode === "browse") return true;
      let s = snapshots[0];
      for (const c of snapshots) if (c.index <= wanted) s = c;
      target = wanted;
      // Browsing on a frame before it with no copy between: run on from there.
      if (mode === "browse" && view < wanted && s.index <= view) {
        pos = at(framePos, view);
        onNextQuestion = "replay";
        return true;
      }
      onNextQuestion = null;
      const machine = page.machine;
      const heapEnd = Math.ceil(page.heapEnd() / PAGE) * PAGE;
      const mem = machine.memory();
      rebuild(s.id, mem);
      if (heapEnd > extent) mem.fill(0, extent, Math.min(mem.length, heapEnd));  // unused when the copy was kept
      machine.setStackPointer(s.sp);
      machine.setSleeping(s.data);
      pos = s.pos;
      view = s.index;
      page.restore(s.page);
      if (wanted === s.index) {
        mode = "browse";
        page.show();
        queueMicrotask(arrive);
      } else {
        mode = "replay";
      }
      return true;
    }

    function goBy(frames) {
      const onTheWay = mode === "replay" || onNextQuestion === "replay";
      return go((onTheWay && target >= 0 ? target : view) + frames);
    }

    // Plays on from the frame shown: the later frames, copies and tape are
    // dropped; the program time to go on from.
    function resumeHere() {
      if (mode !== "browse" || onNextQuestion !== null) return null;
      const cut = view;
      const resumeMs = at(frameMs, cut);
      tape.length = at(framePos, cut) - tapeBase;
      const keep = cut - frameBase + 1;
      frameNo.length = framePos.length = frameMs.length = keep;
      while (snapshots.length > 1 && snapshots[snapshots.length - 1].index > cut) {
        const gone = snapshots.pop();
        for (const list of versions) {
          while (list && list.length && list[list.length - 1].id >= gone.id) {
            list.pop();
            keptBytes -= PAGE;
          }
        }
      }
      rebuild(snapshots[snapshots.length - 1].id, mirror);
      stats.snapshots = snapshots.length;
      stats.pagesKept = keptBytes / PAGE;
      onNextQuestion = "live";
      return resumeMs;
    }

    // --- a new run after the end --------------------------------------------------

    // `newPage` (as `page` above) is the new run's, `module` its Module, not
    // yet started; done(true) once it is put back at kept frame `index` (or
    // the one asked for since), done(false) when it cannot be: its first
    // frame's open files are not those of the copies (a program that opened
    // or closed one as it ran). It then waits at its first frame for good,
    // and the frames kept stay as they are. Only with copies kept, and not on
    // the way to a frame.
    function revive(newPage, module, index, done) {
      page = newPage;
      mode = "revive";
      onNextQuestion = null;
      afterArrival = null;
      revival = { index, done, ms: 0 };
      install(module);
    }

    // At the new run's first frame boundary, its stack unwound.
    function putBackRevived() {
      const { index, done } = revival;
      mode = "live";
      revival = null;
      if (!ready() || !go(index)) {
        mode = "ended";  // takes no part any more: the new run waits here for good
        done(false);
        return new Promise(() => {});
      }
      done(true);
      return null;
    }

    // The new run's clock on its way to its first frame: a second at each
    // look, so that a wait before it (a banner) is soon over.
    const revivingMs = () => (revival.ms += 1000);

    function install(module) {
      const live = page.live;
      const paused = taped(live.paused, () => true, () => false);
      Object.assign(module, {
        vgafxProgramMs: taped(live.programMs, live.programMs, revivingMs),
        vgafxSpeed: taped(live.speed, live.speed, () => 1),
        vgafxPaused: () => {
          if (mode === "browse" && onNextQuestion) {
            mode = onNextQuestion;
            onNextQuestion = null;
          }
          return paused();
        },
        vgafxNextEvent: taped(live.nextEvent, () => -1, () => -1),
        vgafxTimeOfDay: taped(live.timeOfDay, live.timeOfDay, live.timeOfDay),
        vgafxFrameShown: frameShown,
        vgafxSnapshotDue: snapshotDue,
        vgafxBoundary: async () => (mode === "revive" ? putBackRevived() : takeSnapshot()),
        vgafxFast: () => mode === "replay" || mode === "revive",
      });
    }

    return {
      install, range, go, goBy, resumeHere, ready, revive, stats,
      // "live", "replay" (on the way to a frame, or a new run on its way to
      // its first: nothing is drawn), "browse" or "ended" (see revive)
      get mode() { return onNextQuestion === "replay" || mode === "revive" ? "replay" : mode; },
      // Browsing a kept frame that is not the newest one, or going to one.
      get away() { return this.mode === "replay" || (mode === "browse" && view !== lastIndex()); },
      // On a frame gone to, not yet resumed.
      get browsing() { return mode !== "live" && onNextQuestion !== "live"; },
      get keptBytes() { return keptBytes + mirror.length; },
    };
  }

  window.vgafxTimeline = { create, SNAPSHOT_EVERY, BUDGET_BYTES };
})();
