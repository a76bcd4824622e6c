// views.js - the "how it works" panel of a program page: the program's views
// of its own working, live beside the picture.
//
// The page (page.html) holds the panel, <section id="how">, with a card for
// each view the site knows (browser/views.tsv: its name and a paragraph
// about it), and the button that opens it, #how-toggle; ?views=1 opens it at
// the start. While it is open, this asks the program for its views once per
// animation frame; the host draws them at the next frame boundary
// (host/backends/views_web.cpp) and hands them over through Module.vgafxView,
// which vgafx.js passes to window.vgafxViews.drawn. Each view is painted on
// a canvas of its own size in its card (a view the site has no card for gets
// one with what it reads). Closed, the panel asks for nothing, and the
// program draws no view.
//
// The panel has its own Pause and Step (vgafx.js keeps their labels): with
// the panel open, Pause lets the frame under way finish, so a paused program
// always stands at a frame boundary and the views are those of the picture.
//
// The inspector: the pointer over a view (or a touch on it) reads the view's
// values at that point, as the program's probe gives them, in a line under
// the view: "view field   x 120 y 64   field 0.503906", each value named as
// the view names it (a "texel" as RGB #RRGGBB). The host reads them at the
// next frame boundary, with that frame's views (views_web.cpp), so the line
// follows the frames while the program runs, and a paused one answers at
// once. The pointer leaving the view ends the reading; a touch's stays.
//
// window.vgafx.views tells a test what the panel holds: { open, frame (the
// frame of the views drawn last, 0 before any), draws (views handed over so
// far), views ([{ name, reads, width, height }] as the program offers them) }.
(function () {
  "use strict";

  const panel = document.getElementById("how");
  const toggle = document.getElementById("how-toggle");
  const views = { open: false, frame: 0, draws: 0, views: [] };
  const canvases = new Map();  // view name -> { canvas, context, picture }

  const vgafx = () => window.vgafx || {};
  const module = () => window.Module;
  const ready = () => Boolean(vgafx().ready && vgafx().ready());

  // 0: closed; 1: the views of the next frame; 2: also of the frame drawn.
  function ask(mode) {
    if (ready() && module() && typeof module()._vgafx_web_views === "function") module()._vgafx_web_views(mode);
  }

  function cardFor(name, reads) {
    let card = panel.querySelector(`.view[data-view="${CSS.escape(name)}"]`);
    if (!card) {
      card = document.createElement("figure");
      card.className = "view";
      card.dataset.view = name;
      const title = document.createElement("figcaption");
      const h = document.createElement("h3");
      h.textContent = name;
      const p = document.createElement("p");
      p.textContent = `It reads ${reads}.`;
      title.append(h, p);
      card.append(title);
      panel.querySelector(".view-list").append(card);
    }
    return card;
  }

  function canvasFor(name, reads, width, height) {
    let c = canvases.get(name);
    if (c && c.canvas.width === width && c.canvas.height === height) return c;
    const card = cardFor(name, reads);
    const canvas = c ? c.canvas : document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.dataset.view = name;
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", `the ${name} view`);
    if (!c) {
      card.prepend(canvas);
      canvas.addEventListener("pointermove", (e) => inspect(canvas, e));
      canvas.addEventListener("pointerdown", (e) => inspect(canvas, e));
      canvas.addEventListener("pointerleave", (e) => { if (e.pointerType === "mouse") inspect(null, e); });
    }
    const context = canvas.getContext("2d");
    c = { canvas, context, picture: context.createImageData(width, height) };
    canvases.set(name, c);
    sharpness();
    return c;
  }

  // A view shown at least at its own size keeps its pixels square and crisp;
  // one shown smaller (vermiq's 640 x 480 lines) is scaled smoothly, so that
  // thin lines do not drop out.
  function sharpness() {
    for (const { canvas } of canvases.values()) canvas.classList.toggle("smaller", canvas.clientWidth < canvas.width);
  }

  function caption() {
    const label = panel.querySelector(".view-frame");
    if (!label) return;
    const s = vgafx().state || {};
    let text = views.frame ? `frame ${views.frame}` : "the views come with the first frame";
    if (views.frame && vgafx().clock && vgafx().clock.paused && s.frame !== views.frame && !s.exited)
      text += " (Step shows the next frame's)";
    label.textContent = text;
  }

  // The host hands over view `index` of `count` for frame `frame`.
  function drawn(index, count, name, reads, rgba, width, height, frame) {
    if (!views.open) return;
    const s = vgafx().state || {};
    if (s.held && frame > s.held) return;  // ?frames=N: the views of frame N stay
    const c = canvasFor(name, reads, width, height);
    c.picture.data.set(rgba);
    c.context.putImageData(c.picture, 0, 0);
    views.views[index] = { name, reads, width, height };
    views.views.length = count;
    views.frame = frame;
    views.draws++;
    if (index === count - 1) caption();
  }

  // --- the inspector ------------------------------------------------------------

  let probe = null;  // { index, name, reads, x, y, values (null until read) }

  function askProbe() {
    if (ready() && module() && typeof module()._vgafx_web_view_probe === "function") {
      module()._vgafx_web_view_probe(probe ? probe.index : -1, probe ? probe.x : 0, probe ? probe.y : 0);
    }
  }

  // %.6g, as the native inspector prints a value that is not whole.
  function sixDigits(v) {
    if (!Number.isFinite(v)) return Number.isNaN(v) ? "nan" : v > 0 ? "inf" : "-inf";
    const [mantissa, exponent] = v.toExponential(5).split("e");
    const e = Number(exponent);
    if (e >= -4 && e < 6) return String(Number(v.toPrecision(6)));
    return `${mantissa.replace(/\.?0+$/, "")}e${e < 0 ? "-" : "+"}${String(Math.abs(e)).padStart(2, "0")}`;
  }

  // One value, named as the view names it: a texel (0xRRGGBB) as a colour,
  // a whole number as it is.
  function valueText(name, v) {
    if (name === "texel" && v >= 0 && v <= 0xffffff) {
      return `texel RGB #${v.toString(16).toUpperCase().padStart(6, "0")}`;
    }
    if (Number.isInteger(v) && v > -1e15 && v < 1e15) return `${name} ${v === 0 ? 0 : v}`;
    return `${name} ${sixDigits(v)}`;
  }

  function readingText(p) {
    const line = `view ${p.name}   x ${p.x} y ${p.y}`;
    if (!p.values) return `${line}   reading ...`;
    const names = p.reads.split(",").map((n) => n.replace(/^ +/, ""));
    return [line, ...p.values.map((v, i) => valueText(names[i] || "", v))].join("   ");
  }

  // The line under the view inspected; the other views' lines go.
  function showReading() {
    for (const line of panel.querySelectorAll(".view-reading")) {
      if (!probe || line.dataset.view !== probe.name) line.remove();
    }
    if (!probe) return;
    const { canvas } = canvases.get(probe.name);
    let line = canvas.parentElement.querySelector(".view-reading");
    if (!line) {
      line = document.createElement("p");
      line.className = "view-reading";
      line.dataset.view = probe.name;
      line.setAttribute("aria-live", "polite");
      canvas.after(line);
    }
    line.textContent = readingText(probe);
  }

  // The pointer at `e` over `canvas` (null: it has left the view).
  function inspect(canvas, e) {
    const index = canvas ? views.views.findIndex((v) => v && v.name === canvas.dataset.view) : -1;
    if (index < 0) {
      if (probe) {
        probe = null;
        askProbe();
        showReading();
      }
      return;
    }
    const box = canvas.getBoundingClientRect();
    const along = (at, start, size, count) =>
      Math.max(0, Math.min(count - 1, Math.floor(((at - start) * count) / size)));
    const x = along(e.clientX, box.left, box.width, canvas.width);
    const y = along(e.clientY, box.top, box.height, canvas.height);
    if (probe && probe.index === index && probe.x === x && probe.y === y) return;
    const { name, reads } = views.views[index];
    probe = { index, name, reads, x, y, values: null };
    askProbe();
    showReading();
  }

  // The host's reading of view `index` at (x, y) for frame `frame`.
  function read(index, x, y, count, a, b, c) {
    if (!views.open || !probe || probe.index !== index || probe.x !== x || probe.y !== y) return;
    probe.values = [a, b, c].slice(0, count);
    showReading();
  }

  let ticking = false;  // one animation-frame loop while the panel is open

  function tick() {
    ticking = views.open;
    if (!views.open) return;
    const s = vgafx().state || {};
    if (!s.exited && !s.held) ask(1);
    caption();
    requestAnimationFrame(tick);
  }

  function setOpen(open) {
    if (!panel || open === views.open) return;
    views.open = open;
    panel.hidden = !open;
    document.body.classList.toggle("how-open", open);
    if (toggle) {
      toggle.setAttribute("aria-expanded", String(open));
      toggle.textContent = open ? "Hide how it works" : "How it works";
    }
    if (vgafx().layout) vgafx().layout();
    sharpness();
    if (open) {
      ask(2);
      if (!ticking) {
        ticking = true;
        requestAnimationFrame(tick);
      }
    } else {
      ask(0);
      probe = null;
      askProbe();
      showReading();
    }
  }

  function bar() {
    const row = panel.querySelector(".view-bar");
    if (!row || row.querySelector("button")) return;
    const make = (label, title, id, onClick) => {
      const b = document.createElement("button");
      b.type = "button";
      b.id = id;
      b.textContent = label;
      b.title = title;
      b.addEventListener("mousedown", (e) => e.preventDefault());  // the keyboard stays on the page
      b.addEventListener("click", onClick);
      return b;
    };
    row.append(make("Pause", "stop and resume the program's time, at the end of a frame", "how-pause",
                    () => vgafx().pause && vgafx().pause()),
               make("Step", "while paused: one frame, and its views", "how-step", () => vgafx().step && vgafx().step()));
  }

  function start() {
    if (!panel || new URLSearchParams(window.location.search).get("embed") === "1") return;
    bar();
    if (toggle) {
      toggle.addEventListener("mousedown", (e) => e.preventDefault());  // the keyboard stays on the page
      toggle.addEventListener("click", () => setOpen(!views.open));
    }
    window.addEventListener("resize", sharpness);
    if (new URLSearchParams(window.location.search).get("views") === "1") setOpen(true);
  }

  // A copy of the program put back (the timeline) has not been asked for
  // the reading: asked again.
  const askAgain = () => { if (probe) askProbe(); };

  window.vgafxViews = { drawn, read, askAgain, setOpen, state: views };
  if (window.vgafx) window.vgafx.views = views;
  start();
})();
