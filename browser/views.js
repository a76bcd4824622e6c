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
    if (!c) card.prepend(canvas);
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

  window.vgafxViews = { drawn, setOpen, state: views };
  if (window.vgafx) window.vgafx.views = views;
  start();
})();
