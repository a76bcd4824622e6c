// vgafx.js - the page shell of one program of the browser build.
//
// A program page loads this file, calls vgafx.start(NAME), then the program's
// packaged data (NAME.data.js, when it has data files) and the program itself
// (NAME.js, emscripten's output). This file sets up the emscripten Module the
// host's web backend talks to (display/window_web.cpp, platform_web.cpp):
//
//   the screen   - the picture arrives as RGBA at its own size (320 x 200 or
//                  640 x 480) in `frame`, a canvas kept at that size; the
//                  visible canvas shows it at 4:3, sharp: first enlarged by
//                  whole numbers without smoothing, then brought to its final
//                  size by the browser's smooth scaling;
//   the keyboard - keydown and keyup become the host's key events;
//   the text     - what the program prints goes to a text screen shown over
//                  the picture while the display is in text mode; it is the
//                  program's terminal, cleared only when the host clears it;
//   the URL      - ?frames=N (stop after frame N: Esc at poll N, like
//                  VGAFX_FRAMES, and the screen holds frame N, whatever the
//                  program shows while it ends), ?keys=SCRIPT
//                  (VGAFX_KEYS), ?time=HH:MM:SS (VGAFX_TIME, and the start of
//                  the virtual clock), ?pace=0 (VGAFX_PACE=0), ?headless=1
//                  (the virtual clock: time moves only when the program waits,
//                  so the frames equal those of a native headless run).
//
// window.vgafx.state tells a test or a curious reader how far the program
// got: { shown (pictures), held (the frame held, or 0), graphics, exited,
// status, error, printed (all of standard output but escape sequences) }.
(function () {
  "use strict";

  const TWO_CODE_KEY = 0x100;
  const ESC_DOWN = 0x200;
  const ESC_UP = 0x201;

  const state = { shown: 0, held: 0, graphics: false, exited: false, status: null, error: null, printed: "" };
  const frame = document.createElement("canvas");  // the picture at its own size
  frame.width = 320;
  frame.height = 200;
  const frameContext = frame.getContext("2d");
  let picture = null;  // ImageData of the current size
  let name = "vgafx";
  let screenshotSerial = 0;
  let holdAt = 0;  // ?frames=N: the frame the screen holds
  let paintPending = false;

  const $ = (id) => document.getElementById(id);

  function setStatus(text) {
    const el = $("status");
    if (el) el.textContent = text;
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

  function paint() {
    const display = $("display");
    if (!display) return;
    const ctx = display.getContext("2d");
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(frame, 0, 0, display.width, display.height);
  }

  // The picture fits the space at 4:3, centred with black bars; the canvas
  // behind it is the picture enlarged by whole numbers at least to that size.
  function layout() {
    const screen = $("screen");
    const display = $("display");
    if (!screen || !display) return;
    let availW, availH;
    if (document.fullscreenElement === screen) {
      availW = window.innerWidth;
      availH = window.innerHeight;
    } else {
      availW = screen.clientWidth;
      availH = Math.max(240, window.innerHeight - screen.getBoundingClientRect().top - 24);
    }
    let w = availW;
    let h = Math.floor((w * 3) / 4);
    if (h > availH) {
      h = availH;
      w = Math.floor((h * 4) / 3);
    }
    display.style.width = w + "px";
    display.style.height = h + "px";
    if (document.fullscreenElement !== screen) screen.style.height = h + "px";
    else screen.style.height = "";
    const dpr = window.devicePixelRatio || 1;
    const ix = Math.max(1, Math.ceil((w * dpr) / frame.width));
    const iy = Math.max(1, Math.ceil((h * dpr) / frame.height));
    if (display.width !== frame.width * ix || display.height !== frame.height * iy) {
      display.width = frame.width * ix;
      display.height = frame.height * iy;
    }
    paint();
  }

  function openScreen(width, height) {
    if (frame.width !== width || frame.height !== height || !picture) {
      frame.width = width;
      frame.height = height;
      picture = frameContext.createImageData(width, height);
      layout();
    }
    state.graphics = true;
    showTextMode(false);
  }

  function closeScreen() {
    state.graphics = false;
    showTextMode(true);
  }

  // With ?frames=N the screen holds frame N: the picture the native
  // capture takes as frame N.
  function frameShown(n) {
    if (holdAt && n === holdAt) state.held = n;
  }

  function show(rgba, width, height) {
    if (state.held) return;
    if (!picture || picture.width !== width || picture.height !== height) openScreen(width, height);
    picture.data.set(rgba);
    frameContext.putImageData(picture, 0, 0);
    state.shown++;
    if (!paintPending) {  // the visible canvas once the program yields
      paintPending = true;
      queueMicrotask(() => {
        paintPending = false;
        paint();
      });
    }
  }

  function toggleFullscreen() {
    const screen = $("screen");
    if (!screen) return;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen();
  }

  function pad(n) {
    return String(n).padStart(2, "0");
  }

  function saveScreenshot() {
    if (!state.shown) return;
    const t = new Date();
    const stamp = `${t.getFullYear()}${pad(t.getMonth() + 1)}${pad(t.getDate())}-` +
                  `${pad(t.getHours())}${pad(t.getMinutes())}${pad(t.getSeconds())}`;
    const file = `${name}-${stamp}-${++screenshotSerial}.png`;
    frame.toBlob((blob) => {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = file;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    }, "image/png");
  }

  // --- the keyboard -------------------------------------------------------------

  const ARROWS = { ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d };
  const NAMED = { Enter: 13, Tab: 9, Backspace: 8 };

  // The host's event for a keydown, or null when the program does not get it.
  function keyEvent(e) {
    const k = e.key;
    if (k === "Escape") return ESC_DOWN;
    if (k in NAMED) return NAMED[k];
    if (k in ARROWS) return TWO_CODE_KEY | ARROWS[k];
    const f = /^F([1-9]|10)$/.exec(k);
    if (f) return TWO_CODE_KEY | (0x3b + Number(f[1]) - 1);
    if (e.ctrlKey && /^[a-zA-Z]$/.test(k)) return 1 + (k.toLowerCase().charCodeAt(0) - 97);
    if (e.ctrlKey) return null;
    if (k.length === 1) {
      const c = k.charCodeAt(0);
      if (c >= 32 && c < 127) return c;
    }
    return null;
  }

  function onKeyDown(e) {
    if (e.metaKey) return;
    if (e.key === "F11" || (e.altKey && e.key === "Enter")) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.key === "F12") {
      e.preventDefault();
      if (!e.repeat) saveScreenshot();
      return;
    }
    if (e.altKey || state.exited) return;
    const ev = keyEvent(e);
    if (ev === null) return;
    Module.vgafxEvents.push(ev);
    if (!e.ctrlKey) e.preventDefault();  // no page scrolling on space or arrows
  }

  function onKeyUp(e) {
    if (e.key === "Escape") Module.vgafxEvents.push(ESC_UP);
  }

  // --- the Module ---------------------------------------------------------------

  function settingsFromUrl() {
    const params = new URLSearchParams(window.location.search);
    const env = {};
    if (params.has("frames")) env.VGAFX_FRAMES = params.get("frames");
    if (params.has("keys")) env.VGAFX_KEYS = params.get("keys");
    if (params.has("time")) env.VGAFX_TIME = params.get("time");
    if (params.has("pace")) env.VGAFX_PACE = params.get("pace");
    let startSeconds = 12 * 3600;
    const t = /^([0-2][0-9]):([0-5][0-9]):([0-5][0-9])$/.exec(params.get("time") || "");
    if (t && Number(t[1]) < 24) startSeconds = (Number(t[1]) * 60 + Number(t[2])) * 60 + Number(t[3]);
    return { env, virtualClock: params.get("headless") === "1", startSeconds };
  }

  function start(programName) {
    name = programName;
    const settings = settingsFromUrl();
    holdAt = /^[0-9]+$/.test(settings.env.VGAFX_FRAMES || "") ? Number(settings.env.VGAFX_FRAMES) : 0;
    window.Module = {
      thisProgram: programName,
      arguments: [],
      vgafxEvents: [],
      vgafxVirtualClock: settings.virtualClock,
      vgafxStartSeconds: settings.startSeconds,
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
      monitorRunDependencies: (left) => setStatus(left ? "loading…" : "running"),
      onRuntimeInitialized: () => setStatus("running"),
      onExit: (status) => {
        state.exited = true;
        state.status = status;
        showTextMode(true);
        setStatus(`ended (exit status ${status}) — Restart runs it again`);
      },
      onAbort: (what) => {
        state.error = String(what);
        setStatus("stopped by an error: " + what);
      },
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
    window.addEventListener("blur", () => Module.vgafxEvents.push(ESC_UP));
    window.addEventListener("resize", layout);
    document.addEventListener("fullscreenchange", layout);
    window.addEventListener("DOMContentLoaded", () => {
      const restart = $("restart");
      if (restart) {
        restart.addEventListener("mousedown", (e) => e.preventDefault());  // keeps the keyboard on the program
        restart.addEventListener("click", () => window.location.reload());
      }
      layout();
    });
    if (document.readyState !== "loading") layout();
  }

  window.vgafx = { start, state, frame, layout };
})();
