// vgafx.js - the page shell of one program of the browser build.
//
// A program page calls vgafx.start(NAME); this file checks that the page can
// run at all (not from file://), loads NAME.wasm with a progress bar, then
// the program's packaged data (NAME.data.js, when the page's body says
// data-data="1") and the program itself (NAME.js, emscripten's output). It
// sets up the emscripten Module the host's web backend talks to
// (host/backends/window_web.cpp, host/platform/platform_web.cpp):
//
//   the screen   - a canvas of the picture's own size (320 x 200 or
//                  640 x 480), filled once per animation frame with the
//                  latest finished picture and scaled by the browser to 4:3,
//                  as large as the window allows with the heading and the
//                  controls below it (a tall window) or beside it (a wide
//                  one). The look: sharp (each pixel kept square and crisp,
//                  at a whole number of device pixels per 320 x 240 where
//                  that costs little of the size), smooth, or CRT
//                  (scanlines over a soft picture);
//   program time - the program's clock runs on real time times the speed
//                  chosen, and stands still while paused or while the tab is
//                  hidden; Step runs one frame;
//   the keyboard - only the keys the program reads (body data-end="esc":
//                  Esc alone; otherwise the plain keys), never Tab, the
//                  function keys or Ctrl/Alt/Meta combinations, which stay
//                  the browser's, nor a key on a focused control; nothing
//                  before the program has started (printed or drawn);
//   the controls - the program's keys as buttons, a tap on the picture of an
//                  "any key" program (a short touch that does not move: a
//                  swipe scrolls), restart, pause, step, speed, the look,
//                  full screen (with a strip of the keys, pause and exit
//                  over the picture, and while paused a frame back and
//                  forth and the timeline bar), screenshots (as seen and
//                  raw) and a WebM recording of every frame at the
//                  program's rate;
//   the text     - what the program prints goes to a text screen shown over
//                  the picture while the display is in text mode;
//   the URL      - ?frames=N (stop after frame N: Esc at poll N, like
//                  VGAFX_FRAMES, and the screen holds frame N, whatever the
//                  program shows while it ends), ?keys=SCRIPT
//                  (VGAFX_KEYS), ?time=HH:MM:SS (VGAFX_TIME: the start of
//                  the virtual clock), ?pace=0 (VGAFX_PACE=0), ?headless=1
//                  (the host's virtual clock: time moves only when the
//                  program waits, so the frames equal those of a native
//                  headless run),
//                  ?paused=1 (starts paused), ?pause=N (pauses on frame
//                  N, to go back and forth from there), ?views=1 (opens
//                  the "how it works" panel, views.js), ?embed=1 (the
//                  picture alone, no
//                  keys or controls: a tile of the index), ?simd=0 (the
//                  plain build where the browser has WebAssembly SIMD);
//   the views    - the "how it works" panel (views.js) hears of each view
//                  the host draws, takes a column of the layout, and while it
//                  is open Pause waits for the end of the frame under way.
//
// window.vgafx.state tells a test or a curious reader how far the program
// got: { shown (pictures drawn), frames (graphics frames finished), frame
// (the last one's number), held (the frame held, or 0), graphics, exited,
// status, normal (it ended as it always ends), error, printed (all of
// standard output but escape sequences), keys ([event, poll] of every key
// the program got), programMs, simd (the SIMD build runs), arrangement
// ("below" or "beside"), recording (frames of the recording so far),
// recordFirst and recordLast (the first and last frame recorded), runs (the
// runs of the program in the page, after a Restart), firstFrameMs and
// endedMs (performance.now() at the first frame and at the end) }.
(function () {
  "use strict";

  const TWO_CODE_KEY = 0x100;
  const ESC_DOWN = 0x200;
  const ESC_UP = 0x201;

  const state = { shown: 0, frames: 0, frame: 0, held: 0, graphics: false, exited: false, status: null,
                  normal: null, error: null, printed: "", keys: [], programMs: 0, simd: false,
                  arrangement: "below", recording: 0 };
  let display = null;  // the canvas: the picture at its own size
  let displayContext = null;
  let picture = null;  // ImageData of the current size
  let name = "vgafx";
  let page = {};       // what the page's body says about the program
  let fileSerial = 0;
  let holdAt = 0;      // ?frames=N: the frame the screen holds
  let holdNext = false;
  let pauseAt = 0;     // ?pause=N: the frame the program pauses on
  let embedded = false;
  let runtimeReady = false;

  const $ = (id) => document.getElementById(id);

  function setStatus(text, kind) {
    const el = $("status");
    if (!el) return;
    el.textContent = text;
    el.className = kind || "";
  }

  // While the program runs: whether its time runs, and at what speed.
  function showRunning() {
    if (state.exited || !runtimeReady) return;
    const speed = clock.speed === 1 ? "" : ` at ${clock.speed}×`;
    if (clock.paused && timeline && timeline.browsing) {
      const r = timeline.range();
      setStatus(`back at frame ${r ? r.view : "?"}: Resume plays on from here (the later frames are dropped)`, "paused");
      return;
    }
    setStatus(clock.paused ? "paused (Resume or Step goes on)" : `running${speed}`, clock.paused ? "paused" : "");
  }

  // --- program time -------------------------------------------------------------
  // Real time times the speed, frozen while paused (by the visitor, or while
  // the tab is hidden); a step lets it run to the end of the next frame.
  const clock = { baseMs: 0, sinceMs: performance.now(), speed: 1, paused: false, hidden: false, stepping: false };

  const clockRuns = () => clock.stepping || (!clock.paused && !clock.hidden);

  function programMs() {
    return clockRuns() ? clock.baseMs + (performance.now() - clock.sinceMs) * clock.speed : clock.baseMs;
  }

  function changeClock(change) {
    clock.baseMs = programMs();
    clock.sinceMs = performance.now();
    change();
    state.programMs = clock.baseMs;
    updateControls();
  }

  // With the "how it works" panel open (views.js) a pause lets the frame
  // under way finish, so that the views shown are those of the picture.
  // Resumed on a frame the timeline went back to, the program plays on from
  // that frame (the later history dropped), its time going on from there.
  function setPaused(on) {
    if (!on && timeline && timeline.mode === "replay") return;  // still on the way to the frame
    const resumeMs = !on && timeline && timeline.browsing ? timeline.resumeHere() : null;
    const atFrameEnd = on && state.graphics && !state.exited && document.body.classList.contains("how-open");
    changeClock(() => {
      if (resumeMs !== null) clock.baseMs = resumeMs;
      clock.paused = on;
      clock.stepping = atFrameEnd;
    });
  }

  // One frame on: of the kept ones while the timeline is back in them, else
  // a new one.
  function step() {
    if (!clock.paused || state.exited) return;
    if (timeline && timeline.away) {
      timeline.goBy(1);
      return;
    }
    const resumeMs = timeline && timeline.browsing ? timeline.resumeHere() : null;
    changeClock(() => {
      if (resumeMs !== null) clock.baseMs = resumeMs;
      clock.stepping = true;
    });
  }

  // --- the timeline -----------------------------------------------------------
  // While paused, and after the end: back and forth through the frames kept
  // (rewind.js), a frame or a second (70 frames) at a time, or to any of
  // them on the bar.
  const FRAMES_A_SECOND = 70;
  let timeline = null;  // the current run's

  // After the end the kept frames are shown by a new run of the program
  // (reviveAt); `revivable` is false once one could not be put back.
  let revivable = true;
  const afterEnd = () => state.exited && !state.error && revivable && Boolean(loaded.wasm);
  const canBrowse = () => Boolean(timeline && (state.exited ? afterEnd() : clock.paused) && !state.held && !recording &&
                                  timeline.range());

  function goBy(frames) {
    if (!canBrowse()) return false;
    const r = timeline.range();
    if (state.exited) return reviveAt(r.viewIndex + frames);
    // Forward past the newest kept frame is a new frame: Step.
    if (frames === 1 && !timeline.away && r.viewIndex === r.lastIndex) {
      step();
      return true;
    }
    const done = timeline.goBy(frames);
    updateControls();
    return done;
  }

  function goToIndex(index) {
    if (!canBrowse()) return;
    if (state.exited) reviveAt(index);
    else timeline.go(index);
    updateControls();
  }

  // After the end: a new run of the program takes over the timeline and is
  // put back at kept frame `index` (rewind.js, revive), paused there as on
  // any frame gone back to, Resume playing on from it. Until then the end
  // stays on the screen; if it cannot be put back, the end stays.
  let reviving = false;
  function reviveAt(index) {
    const r = timeline.range();
    const wanted = Math.max(r.firstIndex, Math.min(r.lastIndex, index));
    if (reviving) return timeline.go(wanted);
    reviving = true;
    const end = { ...state, keys: state.keys.slice() };
    const text = screenText;
    changeClock(() => {
      clock.paused = true;
      clock.stepping = false;
    });
    const done = (ok) => {
      reviving = false;
      if (ok) {
        Object.assign(state, { exited: false, status: null, normal: null });
        $("end").hidden = true;
        requestAnimationFrame(animationFrame);
      } else {
        revivable = false;
        Object.assign(state, end);
        screenText = text;
        render();
        showTextMode(true);
        showEnd(`${$("end-text").textContent} Its kept frames cannot be shown after its end: a new run of it ` +
                "does not have the files open that it had.", $("end").className);
      }
      updateControls();
    };
    setStatus(`going back to frame ${timeline.range().view}…`);
    runProgram({ index: wanted, done }).catch(loadFailed);
    return true;
  }

  // The bars (the page's and the full screen strip's): the range kept, where
  // the view is. The strip shows its timeline only while it can be used.
  const TIMELINE_BARS = [["timeline", "timeline-text"], ["strip-timeline", "strip-timeline-text"]];
  const TIMELINE_BUTTONS = ["back-second", "back-frame", "forward-frame", "forward-second", "strip-back-frame",
                            "strip-forward-frame"];
  function showTimeline() {
    const r = timeline && timeline.range();
    const browse = canBrowse();
    const screen = $("screen");
    if (screen) screen.classList.toggle("browsable", browse);
    for (const id of TIMELINE_BUTTONS) {
      const b = $(id);
      if (b) b.disabled = !browse;
    }
    for (const [barId, textId] of TIMELINE_BARS) {
      const bar = $(barId);
      const said = $(textId);
      if (!bar || !said) continue;
      bar.disabled = !browse;
      if (!r) {
        said.textContent = "";
        continue;
      }
      bar.min = String(r.firstIndex);
      bar.max = String(r.lastIndex);
      if (document.activeElement !== bar || !browse) bar.value = String(r.viewIndex);
      const kept = Math.round((r.lastIndex - r.firstIndex) / FRAMES_A_SECOND);
      said.textContent = `frame ${r.view} of ${r.first}–${r.last} (${kept} s kept)`;
      bar.setAttribute("aria-valuetext", `frame ${r.view}`);
    }
  }

  function setSpeed(speed) {
    changeClock(() => { clock.speed = speed; });
  }

  // --- text screen ------------------------------------------------------------
  // Standard output arrives byte by byte (post.js), standard error line by
  // line. The host clears the terminal with ESC [2J ESC [H; other escape
  // sequences and control codes but the line break are not shown.
  const SCREEN_LIMIT = 20000;  // characters kept on the text screen
  let screenText = "";
  let escape = null;           // an escape sequence being read
  let renderPending = false;
  const decoder = new TextDecoder();

  function render() {
    renderPending = false;
    const out = $("text");
    if (out) out.textContent = screenText;
  }

  function changed() {
    if (screenText.length > SCREEN_LIMIT) screenText = screenText.slice(-SCREEN_LIMIT);
    if (!renderPending) {
      renderPending = true;
      queueMicrotask(render);  // once the program hands the thread back
    }
  }

  function writeByte(byte) {
    if (escape !== null) {
      escape += String.fromCharCode(byte);
      if (escape.length > 1 && byte >= 0x40 && byte <= 0x7e) {
        if (escape === "[2J") screenText = "";
        escape = null;
        changed();
      }
      return;
    }
    if (byte === 27) {
      escape = "";
      return;
    }
    const ch = decoder.decode(new Uint8Array([byte]), { stream: true });
    const first = !state.printed.length && ch.length > 0;
    state.printed += ch;
    if (first) queueMicrotask(updateControls);  // the program has started: its keys reach it
    if (byte === 10 || byte === 9 || byte >= 32) {
      screenText += ch;
      changed();
    }
  }

  function printError(text) {
    screenText += text + "\n";
    changed();
  }

  function showTextMode(on) {
    const screen = $("screen");
    if (screen) screen.classList.toggle("text-mode", on);
  }

  // --- the screen -------------------------------------------------------------

  // The look of the picture: "sharp", "smooth" or "crt"; kept for the next
  // visit.
  const LOOKS = { sharp: "Sharp", smooth: "Smooth", crt: "CRT" };
  let look = "sharp";
  try {
    const kept = window.localStorage.getItem("vgafx-look");
    if (kept in LOOKS) look = kept;
  } catch {
    // no storage (a private window, file://): the default look
  }

  function setLook(value) {
    look = value in LOOKS ? value : "sharp";
    try {
      window.localStorage.setItem("vgafx-look", look);
    } catch {
      // not kept
    }
    layout();
  }

  // A whole number of device pixels per 320 x 240 is kept when it costs at
  // most this share of the size, and only where the screen is large enough
  // for the picture to stay large (never on a phone, which is filled).
  const WHOLE_NUMBER_COST = 1 / 6;
  const SMALL_SCREEN = 600;  // CSS pixels of the window's shorter side

  // The 4:3 size the picture is shown at, in CSS pixels, within the space.
  function shownSize(availW, availH) {
    const dpr = window.devicePixelRatio || 1;
    const baseW = display.width, baseH = (display.width * 3) / 4;
    // As large as fits, in whole device pixels.
    const fitW = Math.floor(Math.max(1, Math.min(availW, (availH * 4) / 3)) * dpr / 4) * 4;
    const fit = { w: fitW / dpr, h: (fitW * 3) / 4 / dpr };
    if (look !== "sharp" || Math.min(window.innerWidth, window.innerHeight) < SMALL_SCREEN) return fit;
    const k = Math.floor(fitW / baseW);
    if (k >= 1 && k * baseW >= fitW * (1 - WHOLE_NUMBER_COST)) return { w: (baseW * k) / dpr, h: (baseH * k) / dpr };
    return fit;
  }

  // Where the heading and the controls go: below the picture (a tall
  // window) or beside it (a wide one), whichever leaves the larger picture.
  // The "how it works" panel, when open, takes a column beside the picture
  // or, where that would leave the picture small (a phone held upright), the
  // space under it, the picture then taking at most half the height.
  function arrange() {
    const body = document.body;
    const cs = getComputedStyle(body);
    const padX = parseFloat(cs.paddingLeft) + parseFloat(cs.paddingRight);
    const padY = parseFloat(cs.paddingTop) + parseFloat(cs.paddingBottom);
    const width = document.documentElement.clientWidth - padX;
    const height = window.innerHeight - padY;
    const GAP = 12;
    body.classList.remove("beside", "how-under");
    body.classList.add("below");
    const header = document.querySelector("body > header, #page > header");
    const headerH = header ? header.offsetHeight : 0;
    const controls = $("controls");
    const how = body.classList.contains("how-open");
    const howW = how ? Math.min(360, Math.max(260, Math.round(width * 0.3))) + GAP : 0;
    // Below, the picture leaves room for the heading and at least the first
    // row of controls; more of them may be scrolled to.
    const firstRow = controls ? Math.min(controls.offsetHeight, 56) : 0;
    const belowH = Math.max(120, height - headerH - firstRow - 2 * GAP);
    const below = shownSize(width - howW, belowH);
    const sideW = Math.min(340, Math.max(250, Math.round(width * 0.26)));
    const beside = shownSize(width - sideW - GAP - howW, height);
    const under = how ? shownSize(width, Math.min(belowH, height / 2)) : { w: 0, h: 0 };
    const useUnder = under.w > Math.max(below.w, beside.w);
    const useBeside = !useUnder && beside.w > below.w * 1.02;
    body.classList.toggle("beside", useBeside);
    body.classList.toggle("below", !useBeside);
    body.classList.toggle("how-under", useUnder);
    state.arrangement = useBeside ? "beside" : "below";
    if (useBeside) document.documentElement.style.setProperty("--side", `${sideW}px`);
    if (how) document.documentElement.style.setProperty("--how", `${howW - GAP}px`);
    const size = useUnder ? under : useBeside ? beside : below;
    // The panel is as tall as the picture beside it, or fills the window
    // under it; its views scroll inside.
    const panel = $("how");
    if (panel) {
      panel.style.maxHeight = `${Math.round(useUnder ? Math.max(240, height - size.h - GAP) : Math.max(size.h, 300))}px`;
    }
    return size;
  }

  function layout() {
    const screen = $("screen");
    if (!screen || !display) return;
    const whole = document.fullscreenElement === screen || embedded;
    const size = whole ? shownSize(window.innerWidth, window.innerHeight) : arrange();
    // A tile is 4:3 already: the picture fills it to the last pixel.
    display.style.width = embedded ? "100vw" : size.w + "px";
    display.style.height = embedded ? "100vh" : size.h + "px";
    if (embedded) Object.assign(size, { w: window.innerWidth, h: window.innerHeight });
    screen.style.height = whole ? "" : size.h + "px";
    const howBeside = document.body.classList.contains("how-open") && !document.body.classList.contains("how-under");
    screen.style.width = whole || (state.arrangement === "below" && !howBeside) ? "" : size.w + "px";
    screen.dataset.look = look;
    // The text screen keeps its 80 columns and 25 lines inside the picture.
    const text = $("text");
    if (text) text.style.fontSize = `${Math.min(15, size.w / 50, size.h / 33).toFixed(2)}px`;
    const crt = $("crt");
    if (crt) {
      crt.style.width = size.w + "px";
      crt.style.height = size.h + "px";
      crt.style.backgroundSize = `100% ${(size.h / (display.width === 640 ? 480 : 200)).toFixed(4)}px`;
    }
    const chooser = $("look");
    if (chooser) chooser.value = look;
  }

  function openScreen(width, height) {
    if (display.width !== width || display.height !== height || !picture) {
      display.width = width;
      display.height = height;
      picture = displayContext.createImageData(width, height);
      layout();
    }
    state.graphics = true;
    showTextMode(false);
  }

  function closeScreen() {
    state.graphics = false;
    showTextMode(true);
  }

  // Frame n is finished. With ?frames=N the screen holds frame N (the
  // picture the native capture takes as frame N): the host then hands it
  // over at once.
  function frameShown(n) {
    if (!state.frames) state.firstFrameMs = performance.now();
    state.frames++;
    state.frame = n;
    if (clock.stepping) changeClock(() => { clock.stepping = false; });
    if (holdAt && n === holdAt && !state.held) {
      holdNext = true;
      return true;
    }
    if (pauseAt && n === pauseAt) {  // ?pause=N: paused on frame N, drawn now
      pauseAt = 0;
      changeClock(() => {
        clock.paused = true;
        clock.stepping = false;
      });
      return true;
    }
    return Boolean(recording && !recording.starting);  // every frame goes into the recording
  }

  function show(rgba, width, height) {
    if (state.held || (timeline && timeline.mode === "replay")) return;  // on the way to a frame: not drawn
    if (!picture || picture.width !== width || picture.height !== height) openScreen(width, height);
    picture.data.set(rgba);
    displayContext.putImageData(picture, 0, 0);
    if (++state.shown === 1) {
      updateControls();  // the program's keys now reach it
      tellWall("playing");
    }
    if (holdNext) {
      holdNext = false;
      state.held = holdAt;
    }
    if (recording) recording.draw();
  }

  // Each animation frame shows the latest finished picture, if there is one.
  let timelineShownMs = 0;
  function animationFrame() {
    if (state.exited) return;
    if (runtimeReady && !state.held && !(timeline && timeline.mode === "replay")) Module._vgafx_web_present();
    state.programMs = programMs();
    if (timeline && performance.now() - timelineShownMs > 250) {
      timelineShownMs = performance.now();
      showTimeline();
    }
    requestAnimationFrame(animationFrame);
  }

  function toggleFullscreen() {
    const screen = $("screen");
    if (!screen) return;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
  }

  // --- files: screenshots and the recording -----------------------------------

  function pad(n) {
    return String(n).padStart(2, "0");
  }

  function fileName(ending) {
    const t = new Date();
    const stamp = `${t.getFullYear()}${pad(t.getMonth() + 1)}${pad(t.getDate())}-` +
                  `${pad(t.getHours())}${pad(t.getMinutes())}${pad(t.getSeconds())}`;
    return `${name}-${stamp}-${++fileSerial}${ending}`;
  }

  function save(blob, file) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = file;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  // The picture as the visitor sees it: 4:3 at the size shown, each pixel
  // enlarged without smoothing.
  function seenPicture() {
    const dpr = window.devicePixelRatio || 1;
    const rect = display.getBoundingClientRect();
    const out = document.createElement("canvas");
    out.width = Math.max(1, Math.round(rect.width * dpr));
    out.height = Math.max(1, Math.round(rect.height * dpr));
    const ctx = out.getContext("2d");
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(display, 0, 0, out.width, out.height);
    return out;
  }

  function saveScreenshot(raw) {
    if (!state.shown) return;
    const source = raw ? display : seenPicture();
    source.toBlob((blob) => save(blob, fileName(raw ? "-raw.png" : ".png")), "image/png");
  }

  // The recording: every frame the program makes, at 640 x 480 (4:3,
  // sharp), stamped with its program time, so the video runs at the
  // program's rate. Through WebCodecs (VP8 or VP9) into a finished WebM with
  // its duration and cues, where the browser has them; otherwise through
  // MediaRecorder, which samples the canvas as it is drawn.
  let recording = null;
  const KEYFRAME_US = 2000000;  // a keyframe (and a cluster) every 2 s

  function mediaRecorderType() {
    for (const t of ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"]) {
      if (window.MediaRecorder && MediaRecorder.isTypeSupported(t)) return t;
    }
    return null;
  }

  async function webCodecsConfig() {
    if (!window.VideoEncoder || !window.VideoFrame) return null;
    for (const [codec, id] of [["vp09.00.10.08", "V_VP9"], ["vp8", "V_VP8"]]) {
      const config = { codec, width: 640, height: 480, bitrate: 6000000, framerate: 70, latencyMode: "quality" };
      try {
        if ((await VideoEncoder.isConfigSupported(config)).supported) return { config, id };
      } catch {
        // not this codec
      }
    }
    return null;
  }

  // --- a WebM file of encoded frames ---------------------------------------------
  // EBML elements as byte arrays: the header, one segment with a seek head
  // (pointing at its info, tracks and cues), the info with the duration, one
  // video track, a cluster from each keyframe on, and a cue for each cluster.
  const bytes = (parts) => {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  };

  // The element's size as an EBML variable-length integer.
  function ebmlSize(n) {
    for (let len = 1; len <= 8; ++len) {
      if (n < 2 ** (7 * len) - 1) {
        const out = new Uint8Array(len);
        let v = n;
        for (let i = len - 1; i >= 0; --i) {
          out[i] = v % 256;
          v = Math.floor(v / 256);
        }
        out[0] |= 0x80 >> (len - 1);
        return out;
      }
    }
    throw new Error("element too large");
  }

  function uint(v, len = 0) {
    let n = len;
    if (!n) for (n = 1; n < 8 && v >= 2 ** (8 * n); ++n);
    const out = new Uint8Array(n);
    for (let i = n - 1, x = v; i >= 0; --i, x = Math.floor(x / 256)) out[i] = x % 256;
    return out;
  }

  function float64(v) {
    const out = new Uint8Array(8);
    new DataView(out.buffer).setFloat64(0, v);
    return out;
  }

  const text = (t) => new TextEncoder().encode(t);

  function element(id, ...payload) {
    const body = bytes(payload);
    return bytes([uint(id), ebmlSize(body.length), body]);
  }

  function webm(codecId, chunks, durationMs) {
    const header = element(0x1a45dfa3, element(0x4286, uint(1)), element(0x42f7, uint(1)),
                           element(0x42f2, uint(4)), element(0x42f3, uint(8)), element(0x4282, text("webm")),
                           element(0x4287, uint(4)), element(0x4285, uint(2)));
    const info = element(0x1549a966, element(0x2ad7b1, uint(1000000)), element(0x4489, float64(durationMs)),
                         element(0x4d80, text("vgafx")), element(0x5741, text("vgafx")));
    const tracks = element(0x1654ae6b, element(0xae, element(0xd7, uint(1)), element(0x73c5, uint(1)),
                                               element(0x83, uint(1)), element(0x86, text(codecId)),
                                               element(0x9c, uint(0)),
                                               element(0xe0, element(0xb0, uint(640)), element(0xba, uint(480)))));
    // Clusters: a new one at each keyframe (and before a block's time would
    // leave the 16-bit offset from the cluster's).
    const clusters = [];
    let current = null;
    for (const c of chunks) {
      const ms = Math.round(c.us / 1000);
      if (!current || c.key || ms - current.ms > 30000) {
        current = { ms, blocks: [] };
        clusters.push(current);
      }
      const offset = ms - current.ms;
      current.blocks.push(element(0xa3, new Uint8Array([0x81, (offset >> 8) & 0xff, offset & 0xff, c.key ? 0x80 : 0]),
                                  c.data));
    }
    const clusterBytes = clusters.map((k) => element(0x1f43b675, element(0xe7, uint(k.ms)), ...k.blocks));
    // Positions are from the start of the segment's data, written in eight
    // bytes so that the seek head's size does not depend on them.
    const seekHead = (at) => element(0x114d9b74,
      ...[[0x1549a966, at.info], [0x1654ae6b, at.tracks], [0x1c53bb6b, at.cues]].map(([id, pos]) =>
        element(0x4dbb, element(0x53ab, uint(id)), element(0x53ac, uint(pos, 8)))));
    const seekLength = seekHead({ info: 0, tracks: 0, cues: 0 }).length;
    const at = { info: seekLength, tracks: seekLength + info.length };
    let pos = at.tracks + tracks.length;
    const cuePoints = clusters.map((k, i) => {
      const point = element(0xbb, element(0xb3, uint(k.ms)),
                            element(0xb7, element(0xf7, uint(1)), element(0xf1, uint(pos, 8))));
      pos += clusterBytes[i].length;
      return point;
    });
    at.cues = pos;
    const cues = element(0x1c53bb6b, ...cuePoints);
    const segment = element(0x18538067, seekHead(at), info, tracks, ...clusterBytes, cues);
    return bytes([header, segment]);
  }

  function recordingCanvas() {
    const canvas = document.createElement("canvas");
    canvas.width = 640;
    canvas.height = 480;
    const ctx = canvas.getContext("2d");
    ctx.imageSmoothingEnabled = false;
    return { canvas, draw: () => ctx.drawImage(display, 0, 0, canvas.width, canvas.height) };
  }

  // The count of frames recorded, and the first and the last one's number.
  function noteRecorded() {
    state.recording = ++recording.frames;
    if (state.recording === 1) state.recordFirst = state.frame;
    state.recordLast = state.frame;
  }

  async function startRecording() {
    if (recording) return;
    recording = { starting: true, draw: () => {} };
    updateControls();
    const codecs = await webCodecsConfig();
    const { canvas, draw } = recordingCanvas();
    if (codecs) {
      const chunks = [];
      const encoder = new VideoEncoder({
        output: (chunk) => {
          const data = new Uint8Array(chunk.byteLength);
          chunk.copyTo(data);
          chunks.push({ us: chunk.timestamp, key: chunk.type === "key", data });
        },
        error: (e) => setStatus(`the recording failed: ${e.message}`, "failure"),
      });
      encoder.configure(codecs.config);
      const startMs = programMs();
      let lastKeyUs = -KEYFRAME_US;
      let lastUs = -1;
      recording = {
        kind: "webcodecs", canvas, frames: 0,
        draw: () => {
          draw();
          // Program time, in microseconds, never the same twice.
          const us = Math.max(lastUs + 1, Math.round((programMs() - startMs) * 1000));
          const key = us - lastKeyUs >= KEYFRAME_US;
          if (key) lastKeyUs = us;
          lastUs = us;
          const frame = new VideoFrame(canvas, { timestamp: us, duration: Math.round(1e6 / 70) });
          encoder.encode(frame, { keyFrame: key });
          frame.close();
          noteRecorded();
        },
        finish: async () => {
          await encoder.flush();
          encoder.close();
          const durationMs = (lastUs + 1e6 / 70) / 1000;
          return new Blob([webm(codecs.id, chunks, durationMs)], { type: "video/webm" });
        },
      };
    } else {
      const type = mediaRecorderType();
      if (!type || !canvas.captureStream) {
        recording = null;
        updateControls();
        setStatus("this browser cannot record the canvas (no WebCodecs or WebM MediaRecorder)", "failure");
        return;
      }
      draw();
      const chunks = [];
      const recorder = new MediaRecorder(canvas.captureStream(70), { mimeType: type });
      recorder.ondataavailable = (e) => { if (e.data && e.data.size) chunks.push(e.data); };
      const stopped = new Promise((resolve) => { recorder.onstop = resolve; });
      recorder.start(250);
      recording = {
        kind: "mediarecorder", frames: 0,
        draw: () => { draw(); noteRecorded(); },
        finish: async () => {
          recorder.stop();
          await stopped;
          return new Blob(chunks, { type: "video/webm" });
        },
      };
    }
    state.recording = 0;
    updateControls();
  }

  async function stopRecording() {
    if (!recording || recording.starting) return;
    const finishing = recording;
    recording = null;
    updateControls();
    const blob = await finishing.finish();
    state.recorded = blob.size;
    save(blob, fileName(".webm"));
  }

  // --- the keyboard -------------------------------------------------------------

  const ARROWS = { ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d };
  const NAMED = { Enter: 13, Backspace: 8 };

  // The host's event for a keydown the program reads, or null when the key
  // is the browser's: Tab (focus), the function keys, every Ctrl, Alt or
  // Meta combination; and for a program that reads Esc alone, all but Esc.
  function keyEvent(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return null;
    const k = e.key;
    if (k === "Escape") return ESC_DOWN;
    if (page.end === "esc") return null;
    if (k in NAMED) return NAMED[k];
    if (k in ARROWS) return TWO_CODE_KEY | ARROWS[k];
    if (k.length === 1) {
      const c = k.charCodeAt(0);
      if (c >= 32 && c < 127) return c;
    }
    return null;
  }

  // A key reaches the program once it has started, its first picture or
  // text on the screen (a key before it, while the page loads, is the
  // browser's), and until it ends.
  const started = () => state.shown > 0 || state.printed.length > 0;
  const takesKeys = () => runtimeReady && started() && !state.exited && !embedded;

  function press(ev) {
    if (!takesKeys()) return false;
    Module.vgafxEvents.push(ev);
    return true;
  }

  // A control with the keyboard's focus keeps its keys (the arrows of the
  // speed, Space and Enter of a button).
  const onControl = (e) => Boolean(e.target && e.target.closest &&
                                   e.target.closest("button, select, input, textarea, a, summary"));

  function onKeyDown(e) {
    if (e.altKey && e.key === "Enter") {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    // Ctrl+, and Ctrl+. step back and forth while paused, with Shift a second.
    if (e.ctrlKey && !e.altKey && !e.metaKey && (e.code === "Comma" || e.code === "Period") && canBrowse()) {
      e.preventDefault();
      goBy((e.code === "Comma" ? -1 : 1) * (e.shiftKey ? FRAMES_A_SECOND : 1));
      return;
    }
    if (onControl(e)) return;
    const ev = keyEvent(e);
    if (ev === null || !takesKeys()) return;
    press(ev);
    e.preventDefault();  // no page scrolling on space or arrows
  }

  function onKeyUp(e) {
    if (e.key === "Escape" && runtimeReady) Module.vgafxEvents.push(ESC_UP);
  }

  // --- the controls ---------------------------------------------------------------

  const KEY_EVENTS = { x: "x".charCodeAt(0), space: 32, esc: ESC_DOWN, enter: 13 };
  const KEY_LABELS = { x: "Any key", space: "Space", esc: "Esc", enter: "Enter" };

  function pressNamed(key) {
    if (!press(KEY_EVENTS[key])) return false;
    if (key === "esc") setTimeout(() => Module.vgafxEvents.push(ESC_UP), 100);
    return true;
  }

  function button(label, title, onClick, id) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    if (title) b.title = title;
    if (id) b.id = id;
    b.addEventListener("mousedown", (e) => e.preventDefault());  // the keyboard stays on the page
    b.addEventListener("click", onClick);
    return b;
  }

  // The program's own keys: its ending key, and its other key where it has
  // a named one (lumaric's Space). `where` tells the strip's from the page's.
  function keyButtons(where) {
    const out = [];
    const id = (key) => (where ? `${where}-key-${key}` : `key-${key}`);
    if (page.harmless && page.harmless !== "-" && page.harmless.length > 1) {
      out.push(button(KEY_LABELS[page.harmless] || page.harmless, page.keys, () => pressNamed(page.harmless),
                      id(page.harmless)));
    }
    out.push(button(KEY_LABELS[page.end] || page.end, page.keys, () => pressNamed(page.end), id(page.end)));
    for (const b of out) b.classList.add("program-key");
    return out;
  }

  function group(...items) {
    const g = document.createElement("span");
    g.className = "group";
    g.append(...items);
    return g;
  }

  // A timeline bar: a slider over the frames kept, and what it shows (ids
  // ID and ID-text).
  function timelineBar(id) {
    const bar = document.createElement("input");
    bar.type = "range";
    bar.id = id;
    bar.min = "0";
    bar.max = "0";
    bar.step = "1";
    bar.disabled = true;
    bar.title = "while paused: any frame kept (the newest at the right)";
    bar.setAttribute("aria-label", "timeline");
    bar.addEventListener("input", () => goToIndex(Number(bar.value)));
    bar.addEventListener("change", () => {
      if (performance.now() - lastPointerMs < 2000) bar.blur();  // the keys go back to the program
    });
    const said = document.createElement("span");
    said.id = `${id}-text`;
    said.className = "timeline-text";
    return [bar, said];
  }

  function timelineGroup(...items) {
    const g = group(...items);
    g.classList.add("timeline");
    return g;
  }

  const frameBack = (id) => button("◀ 1", "while paused: a frame back (Ctrl+,)", () => goBy(-1), id);
  const frameForward = (id) => button("1 ▶", "while paused: a frame forward (Ctrl+.)", () => goBy(1), id);

  function buildControls() {
    const bar = $("controls");
    if (!bar) return;
    const speed = document.createElement("select");
    speed.id = "speed";
    speed.title = "the speed of the program's time";
    speed.setAttribute("aria-label", "speed");
    for (const s of [0.25, 0.5, 1, 2, 4]) speed.add(new Option(`${s}×`, String(s), s === 1, s === 1));
    speed.addEventListener("change", () => {
      setSpeed(Number(speed.value));
      if (performance.now() - lastPointerMs < 2000) speed.blur();  // chosen by pointer: the keys go back to the program
    });
    const chooser = document.createElement("select");
    chooser.id = "look";
    chooser.title = "how the picture is shown";
    chooser.setAttribute("aria-label", "look");
    for (const [value, label] of Object.entries(LOOKS)) chooser.add(new Option(label, value));
    chooser.value = look;
    chooser.addEventListener("change", () => {
      setLook(chooser.value);
      if (performance.now() - lastPointerMs < 2000) chooser.blur();
    });
    bar.append(group(...keyButtons("")),
               group(button("Restart", "run the program again from the start", restart, "restart"),
                     button("Pause", "stop and resume the program's time", () => setPaused(!clock.paused), "pause"),
                     button("Step", "while paused: one frame", step, "step"), speed),
               group(button("◀ 1 s", "while paused: a second back (Ctrl+Shift+,)", () => goBy(-FRAMES_A_SECOND), "back-second"),
                     frameBack("back-frame"), frameForward("forward-frame"),
                     button("1 s ▶", "while paused: a second forward (Ctrl+Shift+.)", () => goBy(FRAMES_A_SECOND),
                            "forward-second")),
               timelineGroup(...timelineBar("timeline")),
               group(button("Full screen", "Alt+Enter", toggleFullscreen, "fullscreen"), chooser,
                     button("Screenshot", "the picture as shown (4:3), as a PNG", () => saveScreenshot(false), "shot"),
                     button("Raw", "the picture at its own size, as a PNG", () => saveScreenshot(true), "shot-raw"),
                     button("Record", "start and stop a WebM video of every frame",
                            () => (recording ? stopRecording() : startRecording()), "record")));
    // In full screen, a strip over the picture: the keys, pause and the way
    // out, and while paused a frame back and forth on the timeline.
    const strip = $("strip");
    if (strip) {
      const [stripBar, stripText] = timelineBar("strip-timeline");
      strip.append(...keyButtons("strip"),
                   button("Pause", "stop and resume the program's time", () => setPaused(!clock.paused), "strip-pause"),
                   button("Exit full screen", "leave full screen", toggleFullscreen, "strip-exit"),
                   timelineGroup(frameBack("strip-back-frame"), stripBar, frameForward("strip-forward-frame"),
                                 stripText));
    }
    const again = $("again");
    if (again) again.addEventListener("click", restart);
    updateControls();
  }

  // Buttons that would do nothing are shown disabled: the program's keys
  // before it starts and after it ends, Pause and Step after the end.
  function updateControls() {
    const keysLive = takesKeys();
    for (const b of document.querySelectorAll(".program-key")) b.disabled = !keysLive;
    for (const id of ["pause", "strip-pause", "how-pause"]) {
      const pause = $(id);
      if (pause) {
        pause.textContent = clock.paused ? "Resume" : "Pause";
        pause.disabled = state.exited;
        pause.setAttribute("aria-pressed", String(clock.paused));
      }
    }
    for (const id of ["step", "how-step"]) {
      const stepButton = $(id);
      if (stepButton) stepButton.disabled = !clock.paused || state.exited;
    }
    showTimeline();
    const record = $("record");
    if (record) {
      record.textContent = recording ? "Stop recording" : "Record";
      record.disabled = (state.exited && !recording) || Boolean(recording && recording.starting);
    }
    for (const id of ["restart", "again"]) {
      const b = $(id);
      if (b) b.disabled = reviving;
    }
    for (const id of ["shot", "shot-raw"]) {
      const b = $(id);
      if (b) b.disabled = !state.shown;
    }
    const screen = $("screen");
    if (screen) screen.classList.toggle("paused", clock.paused && !state.exited);
    showRunning();
  }

  // A tap (or click) on the picture of a program that ends on any key: a
  // short touch that ends where it began. A touch that moves scrolls the
  // page (the browser then cancels it) and is no key.
  const TAP_MOST_MS = 500;
  const TAP_MOST_MOVE = 10;  // CSS pixels
  let tap = null;
  let lastPointerMs = -Infinity;

  function onScreenPointerDown(e) {
    lastPointerMs = performance.now();
    if (page.end !== "x" || e.button > 0 || e.target.closest("#end, #strip") || !e.isPrimary) {
      tap = null;
      return;
    }
    tap = { id: e.pointerId, x: e.clientX, y: e.clientY, at: e.timeStamp };
  }

  function onScreenPointerMove(e) {
    if (tap && e.pointerId === tap.id && Math.hypot(e.clientX - tap.x, e.clientY - tap.y) > TAP_MOST_MOVE) tap = null;
  }

  function onScreenPointerUp(e) {
    const t = tap;
    tap = null;
    if (!t || e.pointerId !== t.id) return;
    if (e.timeStamp - t.at > TAP_MOST_MS || Math.hypot(e.clientX - t.x, e.clientY - t.y) > TAP_MOST_MOVE) return;
    if (pressNamed("x")) e.preventDefault();
  }

  // The strip over the picture in full screen fades when the pointer rests.
  const STRIP_IDLE_MS = 2500;
  let stripTimer = 0;
  function wakeStrip() {
    const screen = $("screen");
    if (!screen) return;
    screen.classList.remove("idle");
    clearTimeout(stripTimer);
    stripTimer = setTimeout(() => screen.classList.add("idle"), STRIP_IDLE_MS);
  }

  // --- the show ---------------------------------------------------------------------
  // ?show=1 (or ?show=S: S seconds each, 20 by default) plays the programs
  // one after another: each for its seconds of program time, then Esc ends
  // it (every program ends on Esc), and when it has ended the next page
  // opens with the same show; Next and Previous (PageDown, PageUp) go on at
  // once; &loop=1 starts again after the last.
  const SHOW_SECONDS = 20;
  let theShow = null;

  function showPage(rel) {
    const a = document.querySelector(`a[rel=${rel}]`);
    if (a) return a.getAttribute("href");
    if (rel === "next" && theShow.loop) return document.body.dataset.first || null;
    return null;
  }

  function goInShow(rel) {
    const href = showPage(rel);
    if (!href) return false;
    const url = new URL(href, window.location.href);
    url.searchParams.set("show", String(theShow.seconds));
    if (theShow.loop) url.searchParams.set("loop", "1");
    window.location.href = url.href;
    return true;
  }

  function showTick() {
    if (!theShow) return;
    const left = Math.max(0, Math.ceil(theShow.seconds - programMs() / 1000));
    const bar = $("show-text");
    if (bar) {
      bar.textContent = state.exited ? `program ${theShow.index} of ${theShow.count} — ${name}: ended` :
        `program ${theShow.index} of ${theShow.count} — ${name}, ${left} s left`;
    }
    if (!state.exited && left === 0 && !theShow.asked && runtimeReady) {
      theShow.asked = true;  // its time is up: Esc, as the native show presses it
      Module.vgafxEvents.push(ESC_DOWN);
      setTimeout(() => Module.vgafxEvents.push(ESC_UP), 100);
    }
    if (state.exited && !theShow.leaving) {
      theShow.leaving = true;
      setTimeout(() => {
        if (!goInShow("next")) setStatus("the show is over", "ended");
      }, 1000);
    }
  }

  function setupShow() {
    const params = new URLSearchParams(window.location.search);
    if (!params.has("show") || embedded) return;
    const seconds = Number(params.get("show"));
    theShow = { seconds: Number.isInteger(seconds) && seconds > 1 ? seconds : SHOW_SECONDS, loop: params.get("loop") === "1",
             index: Number(document.body.dataset.index || 1), count: Number(document.body.dataset.count || 1) };
    document.body.classList.add("in-show");
    const bar = document.createElement("div");
    bar.id = "show";
    bar.setAttribute("role", "status");
    const text = document.createElement("span");
    text.id = "show-text";
    bar.append(button("← Previous", "PageUp", () => goInShow("prev"), "show-prev"), text,
               button("Next →", "PageDown", () => goInShow("next"), "show-next"));
    const header = document.querySelector("header");
    if (header) header.prepend(bar);
    window.addEventListener("keydown", (e) => {
      if (e.key === "PageDown" || e.key === "PageUp") {
        e.preventDefault();
        goInShow(e.key === "PageDown" ? "next" : "prev");
      }
    });
    setInterval(showTick, 250);
    showTick();
  }

  // --- a link to this moment ---------------------------------------------------
  // The page's address with the frame the program has reached (?frames=N:
  // the program runs to that frame and holds it), and the code that puts
  // the picture alone (?embed=1) in another page.
  function momentLink() {
    const url = new URL(window.location.href);
    url.hash = "";
    if (state.frame > 0) url.searchParams.set("frames", String(state.frame));
    url.searchParams.delete("paused");
    url.searchParams.delete("embed");
    return url.href;
  }

  function embedCode() {
    const url = new URL(window.location.href);
    url.search = "?embed=1";
    url.hash = "";
    return `<iframe src="${url.href}" width="640" height="480" title="${name}" style="border:0"></iframe>`;
  }

  function setupLinks() {
    const link = $("link"), code = $("embed-code"), copy = $("copy-link"), share = $("share");
    if (!link || !code || !copy) return;
    const refresh = () => {
      link.value = momentLink();
      code.value = embedCode();
    };
    if (share) share.addEventListener("toggle", refresh);
    copy.addEventListener("click", async () => {
      refresh();
      try {
        await navigator.clipboard.writeText(link.value);
        setStatus("the link to this moment is copied");
      } catch {
        link.select();  // no clipboard here: the link is selected to copy by hand
      }
    });
    refresh();
  }

  // --- the end --------------------------------------------------------------------

  // The runtime may report an exit twice (the return from main and the
  // exit it makes); the last report is the status.
  function ended(status) {
    const first = !state.exited;
    if (first) state.endedMs = performance.now();
    state.exited = true;
    state.status = status;
    state.normal = status === page.normalStatus;
    showTextMode(true);
    stopRecording();
    let text;
    if (state.normal && status !== 0) {
      text = `${name} ended normally (its exit status of ${status} is how it always ends).`;
    } else if (state.normal) {
      text = `${name} ended normally.`;
    } else {
      text = `${name} stopped with exit status ${status}, which is a failure: the text above says why.`;
    }
    showEnd(text, state.normal ? "ended" : "failure");
    if (first && embedded) {  // a tile plays its program over and over
      setTimeout(() => {
        if (!state.normal) return;
        tellWall("ended");
        restart();
      }, 500);
    }
  }

  function showEnd(text, kind) {
    setStatus(text, kind);
    const end = $("end");
    if (end) {
      $("end-text").textContent = text;
      end.className = kind;
      end.hidden = false;
    }
    updateControls();
  }

  function failed(text) {
    state.error = text;
    state.exited = true;
    showEnd(text, "failure");
  }

  // --- loading --------------------------------------------------------------------

  const progress = { wasm: [0, 0], data: [0, 0] };

  function showProgress() {
    const bar = $("progress");
    if (!bar) return;
    // A server that does not say the size: what has come so far.
    const loaded = progress.wasm[0] + progress.data[0];
    const total = Math.max(progress.wasm[0], progress.wasm[1]) + Math.max(progress.data[0], progress.data[1]);
    bar.max = total || 1;
    bar.value = loaded;
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement("script");
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error(`${src} is missing from the site`));
      document.body.appendChild(s);
    });
  }

  // A file of the site, read with its progress into progress[slot].
  async function fetchBytes(file, slot) {
    let response;
    try {
      response = await fetch(file);
    } catch (e) {
      throw new Error(`${file} could not be loaded (${e.message})`);
    }
    if (!response.ok) throw new Error(`${file} is missing from the site (HTTP ${response.status})`);
    progress[slot] = [0, Number(response.headers.get("Content-Length")) || 0];
    const reader = response.body.getReader();
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      progress[slot][0] += value.length;
      showProgress();
    }
    return await new Blob(parts).arrayBuffer();
  }

  // The program's code: gzipped where the browser unpacks a stream (a third
  // of the bytes), else as it is; the plain file too when the packed one is
  // not there.
  async function fetchWasm(build) {
    if (typeof DecompressionStream === "function") {
      let packed = null;
      try {
        packed = await fetchBytes(`${build}.wasm.gz`, "wasm");
      } catch {
        // not on this site: the plain file below
      }
      if (packed) {
        const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
        return await new Response(stream).arrayBuffer();
      }
    }
    return await fetchBytes(`${build}.wasm`, "wasm");
  }

  // Whether the browser runs WebAssembly SIMD: a module of one v128
  // instruction validates.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8,
                                     0, 65, 0, 253, 15, 253, 98, 11]);
  function browserHasSimd() {
    try {
      return typeof WebAssembly === "object" && WebAssembly.validate(SIMD_PROBE);
    } catch {
      return false;
    }
  }

  // What is loaded once and run again on Restart: the program's bytes and
  // its data package.
  const loaded = { wasm: null, data: null, build: "" };

  function loadFailed(e) {
    failed(`${e.message}: build the site again with ./vgafx web.`);
  }

  async function load() {
    if (window.location.protocol === "file:") {
      failed("This page cannot run from a file: serve the site over HTTP (./vgafx web --serve prints the address) " +
             "and open it from there.");
      return;
    }
    try {
      setStatus("loading…");
      state.simd = page.simd && settings.simd && browserHasSimd();
      loaded.build = state.simd ? `${name}-simd` : name;
      const data = page.data ? fetchBytes(`${name}.data`, "data") : Promise.resolve(null);
      data.catch(() => {});  // reported below, once
      loaded.wasm = await fetchWasm(loaded.build);
      loaded.data = await data;
      await runProgram();
    } catch (e) {
      loadFailed(e);
    }
  }

  // Starts the program from what is loaded: its data package (handed to the
  // packager's script) and its code.
  async function runProgram(revive = null) {
    // The runtime's script is evaluated again for each run; the globals it
    // declares without a value keep the last run's, so they start afresh here.
    window.calledRun = undefined;
    window.EXITSTATUS = undefined;
    window.Module = makeModule(revive);
    if (loaded.data) {
      Module.getPreloadedPackage = () => loaded.data;
      await loadScript(`${name}.data.js`);
    }
    Module.wasmBinary = loaded.wasm;
    await loadScript(`${loaded.build}.js`);
  }

  // Restart: a program that has ended runs again in the page (in full screen
  // it stays there, and the speed and look stay as chosen); one still
  // running is stopped by loading the page again, with its speed. Not while
  // a new run is starting to show the kept frames after the end (reviveAt):
  // the runtime of a second one would load over the same Module.
  function restart() {
    if (reviving && !state.error) return;
    if (!state.exited || state.error || !loaded.wasm) {
      try {
        window.sessionStorage.setItem("vgafx-speed", String(clock.speed));
      } catch {
        // the speed is not kept
      }
      window.location.reload();
      return;
    }
    Object.assign(state, { shown: 0, frames: 0, frame: 0, held: 0, graphics: false, exited: false, status: null,
                           normal: null, error: null, printed: "", keys: [], programMs: 0, recording: 0 });
    state.runs = (state.runs || 1) + 1;
    holdNext = false;
    revivable = true;
    runtimeReady = false;
    screenText = "";
    render();
    Object.assign(clock, { baseMs: 0, sinceMs: performance.now(), stepping: false });
    const end = $("end");
    if (end) end.hidden = true;
    setStatus("starting again…");
    showTextMode(true);
    updateControls();
    runProgram().catch(loadFailed);
  }

  // --- the Module ---------------------------------------------------------------

  function settingsFromUrl() {
    const params = new URLSearchParams(window.location.search);
    const env = {};
    if (params.has("frames")) env.VGAFX_FRAMES = params.get("frames");
    if (params.has("keys")) env.VGAFX_KEYS = params.get("keys");
    if (params.has("time")) env.VGAFX_TIME = params.get("time");
    if (params.has("pace")) env.VGAFX_PACE = params.get("pace");
    return { env, virtualClock: params.get("headless") === "1", simd: params.get("simd") !== "0",
             paused: params.get("paused") === "1", embed: params.get("embed") === "1",
             pauseAt: /^[0-9]+$/.test(params.get("pause") || "") ? Number(params.get("pause")) : 0 };
  }
  let settings = settingsFromUrl();

  // A tile of the index hears when its program first shows a picture (the
  // still under it can go) and when it ends.
  function tellWall(what) {
    if (embedded && window.parent !== window) window.parent.postMessage({ vgafx: what, name }, "*");
  }

  // Each run of the program has a Module of its own; what a finished run's
  // Module still calls (its exit is reported more than once) is ignored.
  let currentRun = 0;

  // What the timeline keeps with each copy of the program: the page's state
  // of the run, which the program's frames after the copy change again.
  function runState() {
    return { frame: state.frame, frames: state.frames, shown: state.shown, printed: state.printed,
             keys: state.keys.length, screenText, escape, graphics: state.graphics,
             width: display.width, height: display.height };
  }

  function restoreRunState(s) {
    Object.assign(state, { frame: s.frame, frames: s.frames, shown: s.shown, printed: s.printed });
    state.keys.length = s.keys;
    screenText = s.screenText;
    escape = s.escape;
    render();
    if (s.graphics) openScreen(s.width, s.height);
    else closeScreen();
  }

  // What the timeline needs of the page for the run of `module`.
  function timelinePage(module, live) {
    return {
      live: {
        programMs, speed: () => clock.speed, paused: () => !clockRuns(),
        nextEvent: () => (module.vgafxEvents.length ? module.vgafxEvents.shift() : -1),
        timeOfDay: (ns) => ns,
        frameShown: live(frameShown),
      },
      frameRan: (n) => {
        state.frames++;
        state.frame = n;
      },
      save: runState,
      restore: restoreRunState,
      arrived: () => {
        updateControls();
        // The "how it works" panel: the views of the frame gone to, and its
        // inspector's reading (the copy put back has neither asked for).
        if (document.body.classList.contains("how-open") && module._vgafx_web_views) module._vgafx_web_views(2);
        if (window.vgafxViews) window.vgafxViews.askAgain();
      },
      get machine() { return runtimeReady ? module.vgafxMachine : null; },
      heapEnd: () => module._vgafx_web_heap_end(),
      show: () => module._vgafx_web_present_display(),
    };
  }

  // The run's timeline (not for a tile of the index, which plays on its own).
  function makeTimeline(module, live) {
    if (embedded || !window.vgafxTimeline) return null;
    const t = window.vgafxTimeline.create(timelinePage(module, live));
    t.install(module);
    return t;
  }

  // `revive`: a run that takes over the ended run's timeline (reviveAt).
  function makeModule(revive = null) {
    const run = ++currentRun;
    const live = (f) => (...args) => (run === currentRun ? f(...args) : undefined);
    const module = {
      thisProgram: name,
      arguments: [],
      vgafxEvents: [],
      vgafxVirtualClock: settings.virtualClock,
      vgafxProgramMs: programMs,
      vgafxSpeed: () => clock.speed,
      vgafxPaused: () => !clockRuns(),
      vgafxKeyTaken: (ev, poll) => state.keys.push([ev, poll]),
      vgafxOpen: live(openScreen),
      vgafxClose: live(closeScreen),
      vgafxShow: live(show),
      vgafxFrameShown: live(frameShown),
      vgafxView: live((...view) => window.vgafxViews && window.vgafxViews.drawn(...view)),
      vgafxViewReading: live((...reading) => window.vgafxViews && window.vgafxViews.read(...reading)),
      preRun: [function () {
        for (const [key, value] of Object.entries(settings.env)) ENV[key] = value;  // eslint-disable-line no-undef
      }],
      stdin: () => null,  // no terminal: a read of standard input finds its end
      vgafxWrite: writeByte,
      printErr: printError,
      onRuntimeInitialized: live(() => {
        runtimeReady = true;
        $("screen").classList.remove("loading");
        updateControls();
        requestAnimationFrame(animationFrame);
      }),
      onExit: live(ended),
      onAbort: live((what) => failed("stopped by an error: " + what)),
    };
    if (revive) timeline.revive(timelinePage(module, live), module, revive.index, live(revive.done));
    else timeline = makeTimeline(module, live);
    return module;
  }

  function start(programName) {
    name = programName;
    const body = document.body.dataset;
    page = { end: body.end || "x", harmless: body.harmless || "-", keys: body.keys || "",
             normalStatus: Number(body.normalStatus || 0), data: body.data === "1", simd: body.simd === "1" };
    settings = settingsFromUrl();
    embedded = settings.embed;
    document.body.classList.toggle("embed", embedded);
    clock.paused = settings.paused;
    try {  // the speed kept over a Restart that loads the page again
      const kept = Number(window.sessionStorage.getItem("vgafx-speed"));
      window.sessionStorage.removeItem("vgafx-speed");
      if ([0.25, 0.5, 2, 4].includes(kept)) clock.speed = kept;
    } catch {
      // the speed is 1×
    }
    pauseAt = settings.pauseAt;
    holdAt = /^[0-9]+$/.test(settings.env.VGAFX_FRAMES || "") ? Number(settings.env.VGAFX_FRAMES) : 0;
    display = $("display");
    displayContext = display.getContext("2d");
    window.vgafx.frame = display;
    if (!embedded) {
      window.addEventListener("keydown", onKeyDown);
      window.addEventListener("keyup", onKeyUp);
      window.addEventListener("blur", () => { if (runtimeReady) Module.vgafxEvents.push(ESC_UP); });
    }
    document.addEventListener("visibilitychange", () => changeClock(() => { clock.hidden = document.hidden; }));
    clock.hidden = document.hidden;
    window.addEventListener("resize", layout);
    document.addEventListener("fullscreenchange", () => {
      layout();
      wakeStrip();
    });
    const ready = () => {
      buildControls();
      const speed = $("speed");
      if (speed) speed.value = String(clock.speed);
      const screen = $("screen");
      if (!embedded) {
        screen.addEventListener("pointerdown", onScreenPointerDown);
        screen.addEventListener("pointermove", onScreenPointerMove);
        screen.addEventListener("pointerup", onScreenPointerUp);
        screen.addEventListener("pointercancel", () => { tap = null; });
        screen.addEventListener("pointermove", wakeStrip);
        screen.addEventListener("pointerdown", wakeStrip);
      }
      setupLinks();
      setupShow();
      layout();
      load();
      // The site's service worker keeps what this visit loads for a visit
      // without a network.
      if (!embedded && "serviceWorker" in navigator && /^https?:$/.test(window.location.protocol)) {
        navigator.serviceWorker.register("sw.js").catch(() => {});
      }
    };
    if (document.readyState === "loading") window.addEventListener("DOMContentLoaded", ready);
    else ready();
  }

  window.vgafx = { start, state, frame: null, layout, clock, ready: () => runtimeReady,
                   pause: () => setPaused(!clock.paused), step, get timeline() { return timeline; } };
})();
