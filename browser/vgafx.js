// vgafx.js - the page shell of one program of the browser build.
//
// A program page calls vgafx.start(NAME); this file checks that the page can
// run at all (not from file://), loads NAME.wasm with a progress bar, then
// the program's packaged data (NAME.data.js, when the page's body says
// data-data="1") and the program itself (NAME.js, emscripten's output). It
// sets up the emscripten Module the host's web backend talks to
// (display/window_web.cpp, platform_web.cpp):
//
//   the screen   - a canvas of the picture's own size (320 x 200 or
//                  640 x 480), filled once per animation frame with the
//                  latest finished picture and scaled by the browser
//                  (image-rendering: pixelated) to 4:3, at a whole number of
//                  device pixels per 320 x 240 (640 x 480) where that fits;
//   program time - the program's clock runs on real time times the speed
//                  chosen, and stands still while paused or while the tab is
//                  hidden; Step runs one frame;
//   the keyboard - only the keys the program reads (body data-end="esc":
//                  Esc alone; otherwise the plain keys), never Tab, the
//                  function keys or Ctrl/Alt/Meta combinations, which stay
//                  the browser's; nothing before the first picture;
//   the controls - the program's keys as buttons, a tap on the picture of an
//                  "any key" program, restart, pause, step, speed, full
//                  screen, screenshots (as seen and raw) and a WebM recording;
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
//                  ?paused=1 (starts paused), ?embed=1 (the picture alone, no
//                  keys or controls: a tile of the index).
//
// window.vgafx.state tells a test or a curious reader how far the program
// got: { shown (pictures drawn), frames (graphics frames finished), frame
// (the last one's number), held (the frame held, or 0), graphics, exited,
// status, normal (it ended as it always ends), error, printed (all of
// standard output but escape sequences), keys ([event, poll] of every key
// the program got), programMs }.
(function () {
  "use strict";

  const TWO_CODE_KEY = 0x100;
  const ESC_DOWN = 0x200;
  const ESC_UP = 0x201;

  const state = { shown: 0, frames: 0, frame: 0, held: 0, graphics: false, exited: false, status: null,
                  normal: null, error: null, printed: "", keys: [], programMs: 0 };
  let display = null;  // the canvas: the picture at its own size
  let displayContext = null;
  let picture = null;  // ImageData of the current size
  let name = "vgafx";
  let page = {};       // what the page's body says about the program
  let fileSerial = 0;
  let holdAt = 0;      // ?frames=N: the frame the screen holds
  let holdNext = false;
  let embedded = false;
  let runtimeReady = false;

  const $ = (id) => document.getElementById(id);

  function setStatus(text, kind) {
    const el = $("status");
    if (!el) return;
    el.textContent = text;
    el.className = kind || "";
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

  function setPaused(on) {
    changeClock(() => {
      clock.paused = on;
      clock.stepping = false;
    });
  }

  function step() {
    if (!clock.paused || state.exited) return;
    changeClock(() => { clock.stepping = true; });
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
    state.printed += ch;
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

  // The 4:3 size the picture is shown at, in CSS pixels: the largest whole
  // number of device pixels per 320 x 240 (640 x 480) that fits the space,
  // or, where not even one fits, the space itself.
  function shownSize(availW, availH) {
    const dpr = window.devicePixelRatio || 1;
    const baseW = display.width, baseH = (display.width * 3) / 4;
    const k = Math.floor(Math.min((availW * dpr) / baseW, (availH * dpr) / baseH));
    if (k >= 1) return { w: (baseW * k) / dpr, h: (baseH * k) / dpr };
    const w = Math.min(availW, (availH * 4) / 3);
    return { w, h: (w * 3) / 4 };
  }

  function layout() {
    const screen = $("screen");
    if (!screen || !display) return;
    let availW, availH;
    if (document.fullscreenElement === screen || embedded) {
      availW = window.innerWidth;
      availH = window.innerHeight;
    } else {
      // The controls sit below the picture, or beside it in a wide window.
      const side = $("side");
      const beside = side && getComputedStyle(screen.parentElement).display === "flex";
      availW = screen.parentElement.clientWidth - (beside ? side.offsetWidth + 16 : 0);
      const below = beside || !side ? 16 : side.offsetHeight + 16;
      availH = Math.max(150, window.innerHeight - screen.getBoundingClientRect().top - window.scrollY - below);
    }
    const { w, h } = shownSize(availW, availH);
    display.style.width = w + "px";
    display.style.height = h + "px";
    screen.style.height = document.fullscreenElement === screen || embedded ? "" : h + "px";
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
    state.frames++;
    state.frame = n;
    if (clock.stepping) changeClock(() => { clock.stepping = false; });
    if (holdAt && n === holdAt && !state.held) {
      holdNext = true;
      return true;
    }
    return false;
  }

  function show(rgba, width, height) {
    if (state.held) return;
    if (!picture || picture.width !== width || picture.height !== height) openScreen(width, height);
    picture.data.set(rgba);
    displayContext.putImageData(picture, 0, 0);
    state.shown++;
    if (holdNext) {
      holdNext = false;
      state.held = holdAt;
    }
    if (recording) recording.draw();
  }

  // Each animation frame shows the latest finished picture, if there is one.
  function animationFrame() {
    if (state.exited) return;
    if (runtimeReady && !state.held) Module._vgafx_web_present();
    state.programMs = programMs();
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

  // The recording: the picture at 640 x 480 (4:3, sharp), drawn on each new
  // picture and captured by MediaRecorder as WebM.
  let recording = null;

  function recordingType() {
    for (const t of ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"]) {
      if (window.MediaRecorder && MediaRecorder.isTypeSupported(t)) return t;
    }
    return null;
  }

  function startRecording() {
    const type = recordingType();
    if (!type || !display.captureStream) {
      setStatus("this browser cannot record the canvas (no WebM MediaRecorder)", "failure");
      return;
    }
    const canvas = document.createElement("canvas");
    canvas.width = 640;
    canvas.height = 480;
    const ctx = canvas.getContext("2d");
    ctx.imageSmoothingEnabled = false;
    const draw = () => ctx.drawImage(display, 0, 0, canvas.width, canvas.height);
    draw();
    const chunks = [];
    const recorder = new MediaRecorder(canvas.captureStream(70), { mimeType: type });
    recorder.ondataavailable = (e) => { if (e.data && e.data.size) chunks.push(e.data); };
    recorder.onstop = () => {
      const blob = new Blob(chunks, { type: "video/webm" });
      state.recorded = blob.size;
      save(blob, fileName(".webm"));
    };
    recorder.start(250);
    recording = { recorder, draw };
    updateControls();
  }

  function stopRecording() {
    if (!recording) return;
    recording.recorder.stop();
    recording = null;
    updateControls();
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

  // A key reaches the program once its first picture is on the screen (a
  // key before it, while the page loads, is the browser's) and until it ends.
  const takesKeys = () => runtimeReady && state.shown > 0 && !state.exited && !embedded;

  function press(ev) {
    if (!takesKeys()) return false;
    Module.vgafxEvents.push(ev);
    return true;
  }

  function onKeyDown(e) {
    if (e.key === "F11" || (e.altKey && e.key === "Enter")) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.target && e.target.closest && e.target.closest("button, select, input, a")) {
      if (e.key === "Enter" || e.key === " ") return;  // the control's own activation
    }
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

  function buildControls() {
    const bar = $("controls");
    if (!bar) return;
    const keys = document.createElement("span");
    keys.className = "group";
    // The program's own keys: its ending key, and its other key where it has
    // a named one (lumaric's Space).
    if (page.harmless && page.harmless !== "-" && page.harmless.length > 1) {
      keys.append(button(KEY_LABELS[page.harmless] || page.harmless, page.keys, () => pressNamed(page.harmless),
                         "key-" + page.harmless));
    }
    keys.append(button(KEY_LABELS[page.end] || page.end, page.keys, () => pressNamed(page.end), "key-" + page.end));
    const time = document.createElement("span");
    time.className = "group";
    time.append(button("Restart", "run the program again from the start", () => window.location.reload(), "restart"),
                button("Pause", "stop and resume the program's time", () => setPaused(!clock.paused), "pause"),
                button("Step", "while paused: one frame", step, "step"));
    const speed = document.createElement("select");
    speed.id = "speed";
    speed.title = "the speed of the program's time";
    for (const s of [0.25, 0.5, 1, 2, 4]) speed.add(new Option(`${s}×`, String(s), s === 1, s === 1));
    speed.addEventListener("change", () => setSpeed(Number(speed.value)));
    time.append(speed);
    const files = document.createElement("span");
    files.className = "group";
    files.append(button("Full screen", "F11 or Alt+Enter", toggleFullscreen, "fullscreen"),
                 button("Screenshot", "the picture as shown (4:3), as a PNG", () => saveScreenshot(false), "shot"),
                 button("Raw", "the picture at its own size, as a PNG", () => saveScreenshot(true), "shot-raw"),
                 button("Record", "start and stop a WebM video of the picture",
                        () => (recording ? stopRecording() : startRecording()), "record"));
    bar.append(keys, time, files);
    const again = $("again");
    if (again) again.addEventListener("click", () => window.location.reload());
    updateControls();
  }

  function updateControls() {
    const pause = $("pause");
    if (pause) pause.textContent = clock.paused ? "Resume" : "Pause";
    const stepButton = $("step");
    if (stepButton) stepButton.disabled = !clock.paused || state.exited;
    const record = $("record");
    if (record) record.textContent = recording ? "Stop recording" : "Record";
    const screen = $("screen");
    if (screen) screen.classList.toggle("paused", clock.paused && !state.exited);
  }

  // A tap (or click) on the picture of a program that ends on any key.
  function onScreenPointer(e) {
    if (page.end !== "x" || e.button > 0 || e.target.closest("#end")) return;
    if (pressNamed("x")) e.preventDefault();
  }

  // --- the end --------------------------------------------------------------------

  function ended(status) {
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

  // NAME.wasm, read with its progress; the program is handed the bytes.
  async function fetchWasm() {
    let response;
    try {
      response = await fetch(`${name}.wasm`);
    } catch (e) {
      throw new Error(`${name}.wasm could not be loaded (${e.message})`);
    }
    if (!response.ok) throw new Error(`${name}.wasm is missing from the site (HTTP ${response.status})`);
    progress.wasm[1] = Number(response.headers.get("Content-Length")) || 0;
    const reader = response.body.getReader();
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      progress.wasm[0] += value.length;
      showProgress();
    }
    return await new Blob(parts).arrayBuffer();
  }

  // The file packager reports "Downloading data... (loaded/total)".
  function packagerStatus(text) {
    const m = /\((\d+)\/(\d+)\)/.exec(text || "");
    if (m) {
      progress.data = [Number(m[1]), Number(m[2])];
      showProgress();
    }
  }

  async function load() {
    if (window.location.protocol === "file:") {
      failed("This page cannot run from a file: serve the site over HTTP (./vgafx web --serve prints the address) " +
             "and open it from there.");
      return;
    }
    try {
      setStatus("loading…");
      if (page.data) loadScript(`${name}.data.js`).catch((e) => failed(`${e.message}: build the site again with ./vgafx web.`));
      Module.wasmBinary = await fetchWasm();
      await loadScript(`${name}.js`);
    } catch (e) {
      failed(`${e.message}: build the site again with ./vgafx web.`);
    }
  }

  // --- the Module ---------------------------------------------------------------

  function settingsFromUrl() {
    const params = new URLSearchParams(window.location.search);
    const env = {};
    if (params.has("frames")) env.VGAFX_FRAMES = params.get("frames");
    if (params.has("keys")) env.VGAFX_KEYS = params.get("keys");
    if (params.has("time")) env.VGAFX_TIME = params.get("time");
    if (params.has("pace")) env.VGAFX_PACE = params.get("pace");
    return { env, virtualClock: params.get("headless") === "1",
             paused: params.get("paused") === "1", embed: params.get("embed") === "1" };
  }

  function start(programName) {
    name = programName;
    const body = document.body.dataset;
    page = { end: body.end || "x", harmless: body.harmless || "-", keys: body.keys || "",
             normalStatus: Number(body.normalStatus || 0), data: body.data === "1" };
    const settings = settingsFromUrl();
    embedded = settings.embed;
    document.body.classList.toggle("embed", embedded);
    clock.paused = settings.paused;
    holdAt = /^[0-9]+$/.test(settings.env.VGAFX_FRAMES || "") ? Number(settings.env.VGAFX_FRAMES) : 0;
    display = $("display");
    displayContext = display.getContext("2d");
    window.vgafx.frame = display;
    window.Module = {
      thisProgram: programName,
      arguments: [],
      vgafxEvents: [],
      vgafxVirtualClock: settings.virtualClock,
      vgafxProgramMs: programMs,
      vgafxSpeed: () => clock.speed,
      vgafxPaused: () => !clockRuns(),
      vgafxKeyTaken: (ev, poll) => state.keys.push([ev, poll]),
      vgafxOpen: openScreen,
      vgafxClose: closeScreen,
      vgafxShow: show,
      vgafxFrameShown: frameShown,
      preRun: [function () {
        for (const [key, value] of Object.entries(settings.env)) ENV[key] = value;  // eslint-disable-line no-undef
      }],
      stdin: () => null,  // no terminal: a read of standard input finds its end
      vgafxWrite: writeByte,
      printErr: printError,
      setStatus: packagerStatus,
      monitorRunDependencies: (left) => { if (!state.exited) setStatus(left ? "loading…" : "running"); },
      onRuntimeInitialized: () => {
        runtimeReady = true;
        $("screen").classList.remove("loading");
        setStatus("running");
        requestAnimationFrame(animationFrame);
      },
      onExit: ended,
      onAbort: (what) => failed("stopped by an error: " + what),
    };
    if (!embedded) {
      window.addEventListener("keydown", onKeyDown);
      window.addEventListener("keyup", onKeyUp);
      window.addEventListener("blur", () => { if (runtimeReady) Module.vgafxEvents.push(ESC_UP); });
    }
    document.addEventListener("visibilitychange", () => changeClock(() => { clock.hidden = document.hidden; }));
    clock.hidden = document.hidden;
    window.addEventListener("resize", layout);
    document.addEventListener("fullscreenchange", layout);
    const ready = () => {
      buildControls();
      const screen = $("screen");
      if (!embedded) screen.addEventListener("pointerdown", onScreenPointer);
      layout();
      load();
    };
    if (document.readyState === "loading") window.addEventListener("DOMContentLoaded", ready);
    else ready();
  }

  window.vgafx = { start, state, frame: null, layout, clock };
})();
