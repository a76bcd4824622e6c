// test.mjs - the browser build in headless Chromium (run by browser/test.sh).
//
//   VGAFX_SITE=DIR VGAFX_NATIVE_BIN=DIR VGAFX_WEB_DATA=DIR [VGAFX_CHECKS=REGEX] node test.mjs [NAME...]
//
// Serves the built site on 127.0.0.1, opens every program page and checks
// that it loads, animates (two screenshots of the screen differ) and ends on
// its key with the exit status of the native program ended the same way; and
// that the picture after N frames (?frames=N) equals the native headless
// capture of frame N pixel for pixel (EXACT below), in the SIMD build the
// browser runs and in the plain one, also with the "how it works" panel open;
// and the visitor's page: its layout on phones and desktops, touch, keys,
// full screen, files, the panel's views (against the native view captures),
// loading, the index, and the timeline (frames gone back to are the native
// frames of their numbers; resumed from one, the run is a fresh run's with
// the same keys).
// Prints "N passed, N failed"; exits non-zero on a failure.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { chromium } from "playwright-core";

const SITE = process.env.VGAFX_SITE;
const NATIVE_BIN = process.env.VGAFX_NATIVE_BIN;
const WEB_DATA = process.env.VGAFX_WEB_DATA;
const CHROMIUM = process.env.VGAFX_CHROMIUM || "/usr/bin/chromium";
if (!SITE || !NATIVE_BIN || !WEB_DATA) {
  console.error("test.mjs: set VGAFX_SITE, VGAFX_NATIVE_BIN and VGAFX_WEB_DATA");
  process.exit(2);
}

// The programs, from the manifest: how each is ended (the key pressed on the
// page, the same key in the host's key script) and a key that must not end
// it, where there is one.
const PAGE_KEYS = { x: "x", esc: "Escape", space: "Space" };
const SCRIPT_KEYS = { x: "x", esc: "esc", space: "space" };
const PROGRAMS = {};
// programs.json: the manifest as the native build's configuration wrote it.
for (const p of JSON.parse(fs.readFileSync(path.join(NATIVE_BIN, "..", "programs.json"), "utf8")).programs) {
  PROGRAMS[p.name] = { screen: p.screen, end: p.end, key: PAGE_KEYS[p.end] || p.end, script: SCRIPT_KEYS[p.end] || p.end,
                       harmless: p.harmless === "-" ? null : PAGE_KEYS[p.harmless] || p.harmless };
}
// Frame-exact runs: program, frame N, URL parameters beyond frames=N, the
// settings of the native run that matches. flatblob (mode 13h) and phongbump
// (mode 13h, data files) on both clocks. vermiq's points come from a
// generator seeded with the time of day after its banner pauses, so its
// frames check the virtual clock, its start and a run over midnight (on the
// 640 x 480 screen). twirlix checks the true-colour picture and the frame
// rate it prints from the virtual clock; lumaric the frame held while the
// program fades out after the key, and a driver that spins on the tick count;
// volblob its textured triangles, dotwave its trails, lightbump its computed
// light, each on both clocks where the program's frames do not depend on
// the time.
// On the virtual clock the text printed equals the native standard output.
// dotflare is not compared: its palette takes powers in long double, which is
// the x87's extended precision natively and IEEE quadruple precision in the
// browser, and the browser's cosine differs from the native one in the last
// bit for some angles.
const EXACT = [
  ["flatblob", 37, "&headless=1", {}],
  ["flatblob", 90, "", {}],
  ["flatblob", 119, "&headless=1", {}],
  ["phongbump", 23, "&headless=1", {}],
  ["phongbump", 61, "", {}],
  ["vermiq", 3, "&headless=1", {}],
  ["vermiq", 2, "&headless=1&time=23:59:59", { VGAFX_TIME: "23:59:59" }],
  ["twirlix", 300, "&headless=1", {}],
  ["lumaric", 300, "&headless=1", {}],
  ["volblob", 150, "&headless=1", {}],
  ["volblob", 60, "", {}],
  ["dotwave", 200, "&headless=1", {}],
  ["dotwave", 45, "", {}],
  ["lightbump", 77, "&headless=1", {}],
  ["lightbump", 30, "", {}],
  // The plain build, which a browser without WebAssembly SIMD runs: the
  // kernels that have a vector form, and a program without one.
  ["phongbump", 23, "&headless=1&simd=0", {}],
  ["lightbump", 77, "&headless=1&simd=0", {}],
  ["twirlix", 300, "&headless=1&simd=0", {}],
  // With the "how it works" panel open: its views are drawn at the frame
  // boundaries, and the picture stays the same.
  ["flatblob", 119, "&headless=1&views=1", {}],
  ["volblob", 150, "&headless=1&views=1", {}],
];

// --- a small PNG reader: 8-bit paletted or RGB, no interlace -----------------
function readPng(file) {
  const buf = fs.readFileSync(file);
  let pos = 8;
  let width = 0, height = 0, colourType = 0, palette = null;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString("latin1", pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error(`${file}: not 8-bit, non-interlaced`);
      colourType = body[9];
    } else if (type === "PLTE") {
      palette = body;
    } else if (type === "IDAT") {
      idat.push(body);
    }
    pos += 12 + len;
  }
  const bpp = colourType === 3 ? 1 : colourType === 2 ? 3 : 0;
  if (!bpp) throw new Error(`${file}: colour type ${colourType}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? rows[y * stride + i - bpp] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= bpp && y > 0 ? rows[(y - 1) * stride + i - bpp] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + i] = v & 0xff;
    }
  }
  // As RGB: a paletted image through its palette.
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    for (let ch = 0; ch < 3; ++ch) rgb[3 * i + ch] = bpp === 1 ? palette[3 * rows[i] + ch] : rows[3 * i + ch];
  }
  return { width, height, rgb };
}

// --- the native program ---------------------------------------------------------
function runNative(name, env) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `vgafx-native-${name}-`));
  const data = path.join(WEB_DATA, name);
  if (fs.existsSync(data)) fs.cpSync(data, work, { recursive: true });
  const r = spawnSync(path.join(NATIVE_BIN, name), [], {
    cwd: work, env: { ...process.env, VGAFX_HEADLESS: "1", ...env }, encoding: "utf8", timeout: 120000,
  });
  fs.rmSync(work, { recursive: true, force: true });
  return r;
}

function nativeFrame(name, n, env) {
  const frames = fs.mkdtempSync(path.join(os.tmpdir(), `vgafx-frames-${name}-`));
  const r = runNative(name, { VGAFX_FRAMES: String(n), VGAFX_CAPTURE: frames, ...env });
  const file = path.join(frames, `frame-${String(n).padStart(6, "0")}.png`);
  if (!fs.existsSync(file)) throw new Error(`the native ${name} wrote no frame ${n} (status ${r.status})`);
  const png = readPng(file);
  fs.rmSync(frames, { recursive: true, force: true });
  return { png, stdout: r.stdout, status: r.status };
}

// --- the server -------------------------------------------------------------------
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
                ".png": "image/png", ".data": "application/octet-stream" };
function serve(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ""));
    fs.readFile(file.endsWith("/") ? file + "index.html" : file, (err, body) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
                           "Content-Length": body.length });
      res.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// --- the checks -------------------------------------------------------------------
// VGAFX_CHECKS=REGEX runs only the checks whose title matches (a check
// that needs an earlier one's page may then fail).
const ONLY = process.env.VGAFX_CHECKS ? new RegExp(process.env.VGAFX_CHECKS) : null;
let passed = 0, failed = 0;
async function check(title, fn) {
  if (ONLY && !ONLY.test(title)) return;
  try {
    await fn();
    passed++;
    console.log(`ok      ${title}`);
  } catch (e) {
    failed++;
    console.log(`FAILED  ${title}\n        ${String(e && e.message ? e.message : e).split("\n").join("\n        ")}`);
  }
}
function expect(cond, what) {
  if (!cond) throw new Error(what);
}

async function openPage(context, base, name, query = "") {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(`${base}/${name}.html${query}`);
  return { page, errors };
}

const state = (page) => page.evaluate(() => ({ ...window.vgafx.state }));

async function waitFor(page, condition, timeout, what, arg = null) {
  try {
    await page.waitForFunction(condition, arg, { timeout, polling: 50 });
  } catch {
    throw new Error(`${what} within ${timeout / 1000} s (state ${JSON.stringify(await state(page))})`);
  }
}

async function checkProgram(context, base, name) {
  const how = PROGRAMS[name];
  const { page, errors } = await openPage(context, base, name);
  try {
    await check(`${name}: the page loads and shows the program's picture`, async () => {
      await waitFor(page, () => window.vgafx.state.shown > 0 && window.vgafx.state.graphics, 30000,
                    "no picture shown");
      expect(errors.length === 0, `page errors: ${errors.join("; ")}`);
      const title = await page.textContent("h1");
      expect(title.trim() === name, `the heading says "${title}"`);
    });
    await check(`${name}: the picture animates`, async () => {
      const shown = (await state(page)).shown;
      await waitFor(page, (n) => window.vgafx.state.shown > n + 10, 15000, "fewer than 10 new frames", shown);
      const display = page.locator("#display");
      const first = await display.screenshot();
      await page.waitForTimeout(700);
      const second = await display.screenshot();
      expect(!first.equals(second), "two screenshots 0.7 s apart are the same");
      expect(shown >= 1, "no frame before the screenshots");
    });
    if (how.harmless) {
      await check(`${name}: "${how.harmless}" does not end it`, async () => {
        await running(page, 1);
        await page.keyboard.press(how.harmless);
        const before = (await state(page)).frames;
        await waitFor(page, (n) => window.vgafx.state.frames > n + 10, 15000, "the program stopped showing frames",
                      before);
        const s = await state(page);
        expect(!s.exited, "the program ended");
        expect(before > 0, "no frames");
        // A program that reads Esc alone never gets other keys; any other
        // program gets this one and goes on.
        if (how.end === "esc") expect(s.keys.length === 0, `the program got ${JSON.stringify(s.keys)}`);
        else expect(s.keys.length === 1, `the program got ${JSON.stringify(s.keys)}`);
      });
    }
    await check(`${name}: ${how.key} ends it with the native program's exit status`, async () => {
      await page.keyboard.press(how.key);
      await waitFor(page, () => window.vgafx.state.exited, 30000, "the program did not end");
      const s = await state(page);
      const native = runNative(name, { VGAFX_KEYS: `20:${how.script}`, VGAFX_FRAMES: "2000" });
      expect(s.status === native.status, `exit status ${s.status}, native ${native.status}`);
      expect(s.error === null, `error: ${s.error}`);
      // However it always ended (twirlix with status 1), the page says so.
      const said = await page.textContent("#status");
      expect(s.normal === true && /ended normally/.test(said), `the page says "${said}"`);
      expect(errors.length === 0, `page errors: ${errors.join("; ")}`);
    });
  } finally {
    await page.close();
  }
}

async function checkExact(context, base, name, n, extra, env) {
  await check(`${name}: the picture after frame ${n} (?frames=${n}${extra}) is the native frame ${n}`, async () => {
    const native = nativeFrame(name, n, env);
    const { page, errors } = await openPage(context, base, name, `?frames=${n}${extra}`);
    try {
      await waitFor(page, () => window.vgafx.state.exited, 60000, "the program did not end");
      const got = await page.evaluate(() => {
        const f = window.vgafx.frame;
        const d = f.getContext("2d").getImageData(0, 0, f.width, f.height).data;
        return { width: f.width, height: f.height, rgba: Array.from(d) };
      });
      expect(got.width === native.png.width && got.height === native.png.height,
             `size ${got.width} x ${got.height}, native ${native.png.width} x ${native.png.height}`);
      let differ = 0, firstAt = -1;
      for (let i = 0; i < got.width * got.height; ++i) {
        for (let ch = 0; ch < 3; ++ch) {
          if (got.rgba[4 * i + ch] !== native.png.rgb[3 * i + ch]) {
            if (firstAt < 0) firstAt = i;
            differ++;
            break;
          }
        }
      }
      expect(differ === 0, `${differ} pixels differ, the first at (${firstAt % got.width}, ` +
                           `${Math.floor(firstAt / got.width)})`);
      const s = await state(page);
      expect(s.simd === !extra.includes("simd=0"), `the ${s.simd ? "SIMD" : "plain"} build ran`);
      expect(s.held === n, `the screen holds frame ${s.held}`);
      if (extra.includes("views=1")) {
        const v = await page.evaluate(() => window.vgafx.views);
        expect(v.open && v.draws > 0 && v.frame <= n, `the panel drew ${v.draws} views, the last of frame ${v.frame}`);
      }
      expect(s.status === native.status, `exit status ${s.status}, native ${native.status}`);
      if (extra.includes("headless=1")) {  // on the real clock printed rates differ
        expect(s.printed === native.stdout,
               `printed ${JSON.stringify(s.printed)}, native ${JSON.stringify(native.stdout)}`);
      }
      expect(errors.length === 0, `page errors: ${errors.join("; ")}`);
    } finally {
      await page.close();
    }
  });
}

// --- the visitor's page: rate, CPU, controls, keys, layout, files ------------------

// CPU time (seconds) of the browser's processes: the descendants of this
// test, read from /proc as the window tests read theirs; { all, renderer }
// (the renderer processes run the page; the others compose and show it).
const CLK_TCK = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout) || 100;
function browserCpuSeconds() {
  const parents = new Map();
  const times = new Map();
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");  // fields from the 3rd on
      parents.set(Number(pid), Number(f[1]));
      const renderer = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer");
      times.set(Number(pid), { ticks: Number(f[11]) + Number(f[12]), renderer });
    } catch {
      // the process ended meanwhile
    }
  }
  let all = 0, renderer = 0;
  for (const [pid, t] of times) {
    for (let p = parents.get(pid); p; p = parents.get(p)) {
      if (p === process.pid) {
        all += t.ticks;
        if (t.renderer) renderer += t.ticks;
        break;
      }
    }
  }
  return { all: all / CLK_TCK, renderer: renderer / CLK_TCK };
}

// Frames a second and cores used over `seconds` of real time.
async function measure(page, seconds) {
  const at = async () => ({ ...(await page.evaluate(() => ({ frames: window.vgafx.state.frames,
                                                                shown: window.vgafx.state.shown,
                                                                ms: performance.now() }))),
                            cpu: browserCpuSeconds() });
  const a = await at();
  await page.waitForTimeout(seconds * 1000);
  const b = await at();
  const s = (b.ms - a.ms) / 1000;
  return { fps: (b.frames - a.frames) / s, shownPerSecond: (b.shown - a.shown) / s,
           cores: (b.cpu.renderer - a.cpu.renderer) / s, allCores: (b.cpu.all - a.cpu.all) / s,
           frames: b.frames - a.frames, shown: b.shown - a.shown };
}

async function running(page, frames = 1) {
  await waitFor(page, (n) => window.vgafx.state.frames >= n && window.vgafx.state.shown > 0, 30000,
                `fewer than ${frames} frames shown`, frames);
}

const pageText = (page, selector) => page.evaluate((s) => document.querySelector(s).textContent, selector);

// A fresh browser context with one page, closed afterwards whatever happens.
async function withPage(browser, options, fn) {
  const context = await browser.newContext(options);
  try {
    return await fn(await context.newPage(), context);
  } finally {
    await context.close();
  }
}

// Neither frames nor program time move for a while (`why`: paused, hidden).
async function expectStill(page, why) {
  await page.waitForTimeout(200);
  const a = await state(page);
  await page.waitForTimeout(800);
  const b = await state(page);
  expect(b.frames === a.frames && b.programMs === a.programMs,
         `${why}: ${b.frames - a.frames} frames, ${b.programMs - a.programMs} ms of program time`);
  return b;
}

async function checkRateAndCpu(browser, base, names) {
  // A 70 Hz program at desktop size: the rate and what it costs; the bump
  // programs show each frame's picture once.
  for (const [name, viewport, throttle] of [["flatblob", { width: 1100, height: 900 }, 1],
                                            ["phongbump", { width: 1100, height: 900 }, 1],
                                            ["flatblob", { width: 390, height: 844 }, 4]]) {
    if (!names.includes(name)) continue;
    const where = `${viewport.width} x ${viewport.height}${throttle > 1 ? `, CPU ${throttle}× slower` : ""}`;
    await check(`${name} (${where}): 70 ± 1 frames a second${throttle > 1 ? "" : ", the page's renderer at most 0.3 cores"}`, async () => {
      await withPage(browser, { viewport }, async (page, context) => {
        if (throttle > 1) {
          const cdp = await context.newCDPSession(page);
          await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttle });
        }
        await page.goto(`${base}/${name}.html`);
        await running(page, 30);
        await page.waitForTimeout(500);
        const m = await measure(page, 4);
        expect(Math.abs(m.fps - 70) <= 1, `${m.fps.toFixed(2)} frames a second`);
        if (throttle === 1) expect(m.cores <= 0.3, `${m.cores.toFixed(2)} cores`);
        expect(m.shown <= m.frames + 1, `${m.shown} pictures converted for ${m.frames} frames`);
        console.log(`        ${m.fps.toFixed(2)} frames/s, renderer ${m.cores.toFixed(2)} cores ` +
                    `(all of the browser ${m.allCores.toFixed(2)}), ` +
                    `${m.shownPerSecond.toFixed(1)} pictures/s drawn`);
      });
    });
  }
}

async function checkTimeControls(browser, base, names) {
  if (!names.includes("flatblob")) return;
  await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
    await page.goto(`${base}/flatblob.html`);
    await running(page, 10);
    await check("Pause stops program time and frames (the status says so), Step runs one frame, Resume goes on", async () => {
      await page.click("#pause");
      const a = await expectStill(page, "paused");
      const said = await pageText(page, "#status");
      expect(/paused/.test(said), `paused, the status says "${said}"`);
      for (let i = 1; i <= 3; ++i) {
        await page.click("#step");
        await waitFor(page, (n) => window.vgafx.state.frames === n, 3000, `step ${i}`, a.frames + i);
      }
      await page.waitForTimeout(300);
      expect((await state(page)).frames === a.frames + 3, "a step ran more than one frame");
      await page.click("#pause");
      await waitFor(page, (n) => window.vgafx.state.frames > n + 20, 5000, "no frames after Resume", a.frames + 3);
      const after = await pageText(page, "#status");
      expect(/running/.test(after), `resumed, the status says "${after}"`);
    });
    // High speeds run several program frames per wake of the page.
    for (const [speed, fps, within] of [[2, 140, 4], [4, 280, 8]]) {
      await check(`speed ${speed}× runs ${fps} ± ${within} frames a second`, async () => {
        await page.selectOption("#speed", String(speed));
        await page.waitForTimeout(500);
        const m = await measure(page, 3);
        await page.selectOption("#speed", "1");
        expect(Math.abs(m.fps - fps) <= within, `${m.fps.toFixed(1)} frames a second`);
      });
    }
    await check("a focused control keeps its keys: an arrow on the speed changes it, Space on Pause pauses", async () => {
      await page.focus("#speed");
      await page.keyboard.press("ArrowDown");
      await page.waitForTimeout(200);
      const speed = await page.evaluate(() => window.vgafx.clock.speed);
      await page.keyboard.press("ArrowUp");
      await page.focus("#pause");
      await page.keyboard.press("Space");
      await page.waitForTimeout(200);
      const paused = await page.evaluate(() => window.vgafx.clock.paused);
      await page.keyboard.press("Space");
      await page.evaluate(() => document.activeElement.blur());
      const s = await state(page);
      expect(speed === 2, `the speed is ${speed}× after ArrowDown`);
      expect(paused, "Space on Pause did not pause");
      expect(!s.exited && s.keys.length === 0, `the program got ${JSON.stringify(s.keys)}, exited ${s.exited}`);
    });
    await check("speed 0.5× halves the frame rate", async () => {
      await page.selectOption("#speed", "0.5");
      await page.waitForTimeout(300);
      const m = await measure(page, 2);
      expect(Math.abs(m.fps - 35) <= 1.5, `${m.fps.toFixed(2)} frames a second`);
      await page.selectOption("#speed", "1");
    });
    await check("a hidden tab stops program time; shown again, it goes on", async () => {
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);
      await setHidden(true);
      const b = await expectStill(page, "hidden");
      await setHidden(false);
      await waitFor(page, (n) => window.vgafx.state.frames > n + 20, 5000, "no frames once shown again", b.frames);
      expect(!(await state(page)).exited, "the program ended");
    });
    await check("browser keys (Tab, Shift+Tab, F5, Ctrl+F, Ctrl+R, Alt+x, F1, F11) stay the browser's", async () => {
      await page.evaluate(() => {
        window.prevented = [];
        window.addEventListener("keydown", (e) => window.prevented.push(e.defaultPrevented), false);
        // Reloading would end the check: what the browser would do with F5
        // and Ctrl+R is seen through defaultPrevented instead.
        window.addEventListener("keydown", (e) => { if (e.key === "F5" || (e.ctrlKey && e.key === "r")) e.preventDefault(); },
                                { capture: false });
      });
      for (const k of ["Tab", "Shift+Tab", "F5", "Control+f", "Control+r", "Alt+x", "F1", "F11"]) {
        await page.keyboard.press(k);
      }
      await page.waitForTimeout(300);
      const s = await state(page);
      const prevented = await page.evaluate(() => window.prevented);
      expect(s.keys.length === 0, `the program got ${JSON.stringify(s.keys)}`);
      expect(!s.exited, "the program ended");
      expect(prevented.length >= 8 && prevented.every((p) => !p), `the page took ${JSON.stringify(prevented)}`);
    });
  });
  await check("a key pressed before the first picture is the browser's, not the ending key", async () => {
    await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
      await page.goto(`${base}/twirlix.html`);
      await page.evaluate(() => {
        window.prevented = [];
        window.addEventListener("keydown", (e) => window.prevented.push(e.defaultPrevented));
      });
      await page.keyboard.press("x");
      await running(page, 20);
      const s = await state(page);
      expect(!s.exited && s.keys.length === 0, `keys ${JSON.stringify(s.keys)}, exited ${s.exited}`);
      const prevented = await page.evaluate(() => window.prevented);
      expect(prevented.length === 1 && !prevented[0], `the page took it (${JSON.stringify(prevented)})`);
    });
  });
}

async function checkTouch(browser, base, names) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true,
                                             deviceScaleFactor: 1 });
  try {
    for (const name of names.filter((n) => PROGRAMS[n].end === "x" && n !== "lumaric").slice(0, 2)) {
      await check(`${name}: a tap on the picture ends it (phone, touch)`, async () => {
        const page = await context.newPage();
        try {
          await page.goto(`${base}/${name}.html`);
          await running(page, 5);
          await page.tap("#display");
          await waitFor(page, () => window.vgafx.state.exited, 15000, "the program did not end");
          expect((await state(page)).normal, "it did not end normally");
        } finally {
          await page.close();
        }
      });
    }
    for (const name of names.filter((n) => PROGRAMS[n].end === "esc").slice(0, 1)) {
      await check(`${name}: the Esc button ends it (phone, touch)`, async () => {
        const page = await context.newPage();
        try {
          await page.goto(`${base}/${name}.html`);
          await running(page, 5);
          await page.tap("#display");  // not an "any key" program: nothing happens
          await page.waitForTimeout(300);
          expect(!(await state(page)).exited, "a tap on the picture ended it");
          await page.tap("#key-esc");
          await waitFor(page, () => window.vgafx.state.exited, 15000, "the program did not end");
        } finally {
          await page.close();
        }
      });
    }
    if (names.includes("lumaric")) {
      // A touch on the picture: ten moves up it is a swipe that scrolls, no
      // moves a tap that is a key.
      for (const [gesture, moves, ends] of [["a swipe (10 touch moves)", 10, false], ["a tap", 0, true]]) {
        await check(`lumaric: ${gesture} on the picture ${ends ? "ends" : "does not end"} it (phone, touch)`, async () => {
          const page = await context.newPage();
          try {
            await page.goto(`${base}/lumaric.html`);
            await running(page, 5);
            const b = await page.evaluate(() => {
              const r = document.querySelector("#display").getBoundingClientRect();
              return { x: r.left + r.width / 2, y: r.top + r.height * 0.8 };
            });
            const cdp = await context.newCDPSession(page);
            const touch = (type, y) => cdp.send("Input.dispatchTouchEvent",
                                                { type, touchPoints: type === "touchEnd" ? [] : [{ x: b.x, y }] });
            await touch("touchStart", b.y);
            for (let i = 1; i <= moves; ++i) {
              await touch("touchMove", b.y - 15 * i);
              await page.waitForTimeout(16);
            }
            await touch("touchEnd", 0);
            await cdp.detach();
            if (ends) {
              await waitFor(page, () => window.vgafx.state.exited, 15000, "the program did not end");
            } else {
              await page.waitForTimeout(600);
              const s = await state(page);
              expect(!s.exited && s.keys.length === 0, `keys ${JSON.stringify(s.keys)}, exited ${s.exited}`);
            }
          } finally {
            await page.close();
          }
        });
      }
      await check("lumaric: the Space button skips a stage (the frames after it are the native ones)", async () => {
        const M = 60;
        const page = await context.newPage();
        try {
          // Paused from the start on the virtual clock: Step runs to the
          // first frame, the tap queues Space, Resume runs on to frame M.
          await page.goto(`${base}/lumaric.html?headless=1&paused=1&frames=${M}`);
          await waitFor(page, () => document.querySelector("#step") && !document.querySelector("#step").disabled,
                        30000, "no Step button");
          await page.tap("#step");
          await waitFor(page, () => window.vgafx.state.frames >= 1 && window.vgafx.state.shown > 0, 30000,
                        "no first frame");
          await page.tap("#key-space");
          await page.tap("#pause");
          await waitFor(page, () => window.vgafx.state.exited, 60000, "the program did not end");
          const s = await state(page);
          expect(s.keys.length === 1 && s.keys[0][0] === 32, `keys ${JSON.stringify(s.keys)}`);
          const poll = s.keys[0][1];
          expect(poll + 2 < M, `Space reached the program at poll ${poll}`);
          const got = await page.evaluate(() => {
            const f = window.vgafx.frame;
            return Array.from(f.getContext("2d").getImageData(0, 0, f.width, f.height).data);
          });
          const skipped = nativeFrame("lumaric", M, { VGAFX_KEYS: `${poll}:space` }).png.rgb;
          const plain = nativeFrame("lumaric", M, {}).png.rgb;
          expect(differences(got, skipped) === 0, `${differences(got, skipped)} pixels differ from the native skip`);
          expect(differences(got, plain) > 1000, "the stage did not change");
        } finally {
          await page.close();
        }
      });
    }
  } finally {
    await context.close();
  }
}

// Pixels of an RGBA picture that differ from an RGB one.
function differences(rgba, rgb) {
  let n = 0;
  for (let i = 0; 3 * i < rgb.length; ++i) {
    if (rgba[4 * i] !== rgb[3 * i] || rgba[4 * i + 1] !== rgb[3 * i + 1] || rgba[4 * i + 2] !== rgb[3 * i + 2]) ++n;
  }
  return n;
}

async function checkLayout(browser, base, names) {
  for (const [name, viewport, least] of [["flatblob", { width: 390, height: 844 }, 320],
                                         ["vermiq", { width: 390, height: 844 }, 350],
                                         ["flatblob", { width: 2560, height: 1440 }, 1600],
                                         ["vermiq", { width: 2560, height: 1440 }, 1280],
                                         ["lumaric", { width: 1024, height: 600 }, 640]]) {
    if (!names.includes(name)) continue;
    await check(`${name} at ${viewport.width} x ${viewport.height}: the whole picture at 4:3, ` +
                `at least ${least} pixels wide`, async () => {
      await withPage(browser, { viewport }, async (page) => {
        await page.goto(`${base}/${name}.html`);
        await running(page, 2);
        const r = await page.evaluate(() => {
          const b = document.querySelector("#display").getBoundingClientRect();
          return { x: b.left, y: b.top, w: b.width, h: b.height, style: getComputedStyle(document.querySelector("#display")).imageRendering };
        });
        expect(Math.abs(r.w * 3 - r.h * 4) <= 3, `${r.w} x ${r.h} is not 4:3`);
        expect(r.x >= 0 && r.y >= 0 && r.x + r.w <= viewport.width && r.y + r.h <= viewport.height,
               `the picture at ${JSON.stringify(r)} leaves the ${viewport.width} x ${viewport.height} window`);
        expect(r.w >= least, `only ${r.w} pixels wide`);
        expect(r.style === "pixelated" || r.style === "crisp-edges", `image-rendering: ${r.style}`);
        if (viewport.width > 1000) {
          // Sharp: a whole number of its own pixels, unless that would cost
          // more than a sixth of the size.
          const base4x3 = PROGRAMS[name].screen === "linegfx" ? 640 : 320;
          const whole = Math.floor(r.w / base4x3) * base4x3;
          expect(Number.isInteger(r.w / base4x3) || whole < (r.w * 5) / 6 - 4,
                 `${r.w} is not a whole number of ${base4x3}s, though ${whole} would cost little`);
        }
      });
    });
  }
  // Phones in both orientations, a small and a wide one, touch: the picture
  // fills the width (upright) or the height (on its side), the heading and
  // the controls below or beside it.
  for (const [name, viewport, arrangement] of [["flatblob", { width: 390, height: 844 }, "below"],
                                               ["flatblob", { width: 844, height: 390 }, "beside"],
                                               ["vermiq", { width: 390, height: 844 }, "below"],
                                               ["vermiq", { width: 844, height: 390 }, "beside"],
                                               ["flatblob", { width: 360, height: 640 }, "below"],
                                               ["flatblob", { width: 932, height: 430 }, "beside"]]) {
    if (!names.includes(name)) continue;
    const phone = viewport.width < 1000;
    await check(`${name} at ${viewport.width} x ${viewport.height}: the picture fills at least 90% of the ` +
                `${viewport.width < viewport.height ? "width" : "height"}, the controls ${arrangement} it`, async () => {
      await withPage(browser, { viewport, hasTouch: phone, isMobile: phone }, async (page) => {
        await page.goto(`${base}/${name}.html`);
        await running(page, 2);
        const r = await page.evaluate(() => {
          const b = document.querySelector("#display").getBoundingClientRect();
          const c = document.querySelector("#controls").getBoundingClientRect();
          return { x: b.left, y: b.top, w: b.width, h: b.height, controls: { x: c.left, y: c.top },
                   arrangement: window.vgafx.state.arrangement };
        });
        const limit = Math.min(viewport.width, (viewport.height * 4) / 3);
        expect(Math.abs(r.w * 3 - r.h * 4) <= 3, `${r.w} x ${r.h} is not 4:3`);
        expect(r.x >= 0 && r.y >= 0 && r.x + r.w <= viewport.width && r.y + r.h <= viewport.height,
               `the picture at ${JSON.stringify(r)} leaves the window`);
        expect(r.w >= 0.9 * limit, `${r.w.toFixed(1)} x ${r.h.toFixed(1)}: under 90% of what fits`);
        expect(r.arrangement === arrangement &&
               (arrangement === "below" ? r.controls.y >= r.y + r.h : r.controls.x >= r.x + r.w),
               `the controls at ${JSON.stringify(r.controls)} (${r.arrangement})`);
      });
    });
  }
  if (names.includes("vermiq")) {
    await check("vermiq in a tile: the banner's lines fit the picture, which fills the tile to the edge", async () => {
      await withPage(browser, { viewport: { width: 280, height: 210 } }, async (page) => {
        await page.goto(`${base}/vermiq.html?embed=1`);
        await waitFor(page, () => window.vgafx.state.printed.length > 20, 20000, "no banner");
        await page.waitForTimeout(200);
        const r = await page.evaluate(() => {
          const t = document.querySelector("#text");
          const b = document.querySelector("#display").getBoundingClientRect();
          return { scrollH: t.scrollHeight, clientH: t.clientHeight, lines: t.getClientRects().length,
                   box: [b.left, b.top, b.width, b.height], printed: window.vgafx.state.printed };
        });
        expect(r.scrollH <= r.clientH + 1, `the text is ${r.scrollH} pixels tall in ${r.clientH}`);
        expect(JSON.stringify(r.box) === JSON.stringify([0, 0, 280, 210]), `the picture at ${r.box}`);
      });
    });
  }
  await check("the look: Smooth scales smoothly, CRT adds scanlines; the choice is kept", async () => {
    await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
      await page.goto(`${base}/flatblob.html`);
      await running(page, 2);
      const seen = () => page.evaluate(() => ({
        rendering: getComputedStyle(document.querySelector("#display")).imageRendering,
        scanlines: getComputedStyle(document.querySelector("#crt")).display !== "none",
      }));
      const sharp = await seen();
      await page.selectOption("#look", "smooth");
      const smooth = await seen();
      await page.selectOption("#look", "crt");
      const crt = await seen();
      await page.reload();
      await running(page, 2);
      const kept = await seen();
      expect(["pixelated", "crisp-edges"].includes(sharp.rendering) && !sharp.scanlines, `sharp: ${JSON.stringify(sharp)}`);
      expect(smooth.rendering === "auto" && !smooth.scanlines, `smooth: ${JSON.stringify(smooth)}`);
      expect(crt.rendering === "auto" && crt.scanlines, `CRT: ${JSON.stringify(crt)}`);
      expect(JSON.stringify(kept) === JSON.stringify(crt), `after a reload: ${JSON.stringify(kept)}`);
    });
  });
}

// The keys during a text banner, the buttons that do nothing shown
// disabled, and full screen: its strip of keys and Restart staying there.
async function checkBannerAndEnd(browser, base, names) {
  if (names.includes("vermiq")) {
    for (const how of ["the keyboard", "the key button"]) {
      await check(`vermiq: a key from ${how} during its banner ends it`, async () => {
        await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
          await page.goto(`${base}/vermiq.html`);
          await waitFor(page, () => window.vgafx.state.printed.length > 0, 20000, "no banner");
          expect(!(await page.isDisabled("#key-x")), "the key button is disabled during the banner");
          if (how === "the keyboard") await page.keyboard.press("x");
          else await page.click("#key-x");
          const pressedAt = await state(page);
          await waitFor(page, () => window.vgafx.state.exited, 15000, "the program did not end");
          const s = await state(page);
          expect(pressedAt.shown === 0, `the key came after ${pressedAt.shown} pictures, not in the banner`);
          expect(s.normal && s.keys.length === 1, `status ${s.status}, keys ${JSON.stringify(s.keys)}`);
          const disabled = await page.evaluate(() => ["key-x", "pause", "step", "record"].map(
            (id) => [id, document.getElementById(id).disabled]));
          expect(disabled.every(([, d]) => d), `after the end: ${JSON.stringify(disabled)}`);
        });
      });
    }
  }
  if (names.includes("phongbump")) {
    await check("phongbump in full screen: a strip of Esc, Pause and Exit over the picture, fading when unused", async () => {
      await withPage(browser, { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true }, async (page) => {
        await page.goto(`${base}/phongbump.html`);
        await running(page, 5);
        await page.tap("#fullscreen");
        await waitFor(page, () => document.fullscreenElement === document.querySelector("#screen"), 5000,
                      "no full screen");
        const strip = await page.evaluate(() => Array.from(document.querySelectorAll("#strip button")).map((b) => {
          const r = b.getBoundingClientRect();
          return { id: b.id, shown: r.height >= 44 && r.top >= 0 && r.bottom <= innerHeight,
                   inside: document.fullscreenElement.contains(b) };
        }));
        expect(["strip-key-esc", "strip-pause", "strip-exit"].every((id) => strip.some((b) => b.id === id &&
               b.shown && b.inside)), `the strip ${JSON.stringify(strip)}`);
        await waitFor(page, () => getComputedStyle(document.querySelector("#strip")).opacity === "0", 6000,
                      "the strip does not fade");
        await page.tap("#strip-pause");
        expect(await page.evaluate(() => window.vgafx.clock.paused), "the strip's Pause did not pause");
        await page.tap("#strip-pause");
        await page.tap("#strip-key-esc");
        await waitFor(page, () => window.vgafx.state.exited, 15000, "the strip's Esc did not end it");
        expect((await state(page)).normal, "it did not end normally");
      });
    });
  }
  if (names.includes("flatblob")) {
    await check("Restart from the end in full screen runs it again there, at the speed chosen", async () => {
      await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
        await page.goto(`${base}/flatblob.html`);
        await running(page, 5);
        await page.selectOption("#speed", "2");
        await page.evaluate(() => document.activeElement.blur());
        await page.click("#fullscreen");
        await waitFor(page, () => document.fullscreenElement !== null, 5000, "no full screen");
        await page.keyboard.press("x");
        await waitFor(page, () => window.vgafx.state.exited, 15000, "the program did not end");
        await page.click("#again");
        await waitFor(page, () => !window.vgafx.state.exited && window.vgafx.state.frames > 20, 15000,
                      "it did not run again");
        const r = await page.evaluate(() => ({ full: document.fullscreenElement !== null, speed: window.vgafx.clock.speed,
                                               runs: window.vgafx.state.runs, end: document.querySelector("#end").hidden }));
        expect(r.full && r.speed === 2 && r.runs === 2 && r.end, `after Restart ${JSON.stringify(r)}`);
        await page.keyboard.press("x");
        await waitFor(page, () => window.vgafx.state.exited, 15000, "the second run did not end");
        expect((await state(page)).normal, "the second run did not end normally");
      });
    });
  }
}

// What a visitor with a screen reader, a light system theme, a finger, or a
// link to share meets.
async function checkPolish(browser, base, names) {
  if (!names.includes("flatblob")) return;
  await check("the page describes itself: a named picture, a live status, a description and a preview", async () => {
    await withPage(browser, { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }, async (page) => {
      await page.goto(`${base}/flatblob.html`);
      await running(page, 2);
      const r = await page.evaluate(() => ({
        label: document.querySelector("#display").getAttribute("aria-label"),
        live: document.querySelector("#status").getAttribute("aria-live"),
        description: document.querySelector("meta[name=description]")?.content,
        image: document.querySelector("meta[property='og:image']")?.content,
        small: Array.from(document.querySelectorAll("#controls button, #controls select"))
          .filter((b) => b.getBoundingClientRect().height < 44).map((b) => b.id),
      }));
      expect(/flatblob/.test(r.label || "") && r.live === "polite", `label "${r.label}", aria-live "${r.live}"`);
      expect(/metaballs/.test(r.description || "") && fs.existsSync(path.join(SITE, r.image || "-")),
             `description "${r.description}", preview "${r.image}"`);
      expect(r.small.length === 0, `controls under 44 pixels tall: ${r.small.join(", ")}`);
    });
  });
  await check("a light system theme gets a light page", async () => {
    await withPage(browser, { colorScheme: "light" }, async (page) => {
      await page.goto(`${base}/flatblob.html?paused=1`);
      const bg = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      const [r, g, b] = bg.match(/\d+/g).map(Number);
      expect(r + g + b > 600, `the background is ${bg}`);
    });
  });
  await check("Copy link gives the address of the frame reached, which opens there; the page lists its parameters", async () => {
    await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page, context) => {
      await context.grantPermissions(["clipboard-read", "clipboard-write"]);
      await page.goto(`${base}/flatblob.html?headless=1`);
      await running(page, 40);
      await page.click("#pause");
      await page.click("#share summary");
      await page.click("#copy-link");
      const link = await page.evaluate(() => navigator.clipboard.readText());
      const frame = (await state(page)).frame;
      const url = new URL(link);
      expect(url.searchParams.get("frames") === String(frame) && url.searchParams.get("headless") === "1" &&
             !url.searchParams.has("paused"), `the link ${link} for frame ${frame}`);
      const listed = await page.$$eval(".parameters dt code", (cs) => cs.map((c) => c.textContent.split("=")[0]));
      const embed = await page.inputValue("#embed-code");
      expect(["frames", "headless", "time", "keys", "pace", "paused", "embed", "simd"].every((p) => listed.includes(p)),
             `the page lists ${listed.join(", ")}`);
      expect(/<iframe src="[^"]*flatblob\.html\?embed=1"/.test(embed), `the embed code ${embed}`);
      const got = await page.evaluate(() => {
        const f = window.vgafx.frame;
        return Array.from(f.getContext("2d").getImageData(0, 0, f.width, f.height).data);
      });
      await page.goto(link);
      await waitFor(page, () => window.vgafx.state.exited, 30000, "the link's page did not end");
      const held = await page.evaluate(() => {
        const f = window.vgafx.frame;
        return { n: window.vgafx.state.held, rgba: Array.from(f.getContext("2d").getImageData(0, 0, f.width, f.height).data) };
      });
      expect(held.n === frame && held.rgba.every((v, i) => v === got[i]), `the link holds frame ${held.n}, not ${frame}'s picture`);
    });
  });
}

// The browser build with WebAssembly SIMD against the plain one: the time a
// run of the vector kernels' programs takes on the virtual clock.
// --- the timeline --------------------------------------------------------------

// Native headless frames `wanted` of one run to frame `last`, by number.
function nativeFrames(name, last, wanted, env = {}) {
  const frames = fs.mkdtempSync(path.join(os.tmpdir(), `vgafx-frames-${name}-`));
  try {
    const r = runNative(name, { VGAFX_FRAMES: String(last), VGAFX_CAPTURE: frames, ...env });
    const out = new Map();
    for (const n of wanted) {
      const file = path.join(frames, `frame-${String(n).padStart(6, "0")}.png`);
      if (!fs.existsSync(file)) throw new Error(`the native ${name} wrote no frame ${n} (status ${r.status})`);
      out.set(n, readPng(file).rgb);
    }
    return { frames: out, status: r.status, stdout: r.stdout };
  } finally {
    fs.rmSync(frames, { recursive: true, force: true });
  }
}

const canvasPixels = (page) => page.evaluate(() => {
  const f = window.vgafx.frame;
  return Array.from(f.getContext("2d").getImageData(0, 0, f.width, f.height).data);
});

// Paused on a frame the timeline has gone to (or on the one paused at).
async function onFrame(page, n, what) {
  await waitFor(page, (k) => {
    const t = window.vgafx.timeline;
    return window.vgafx.state.frame === k && window.vgafx.clock.paused && t && t.mode !== "replay" && t.ready();
  }, 30000, `not paused on frame ${n} (${what})`, n);
  const s = await page.evaluate(() => ({ error: window.vgafx.timeline.stats.error, range: window.vgafx.timeline.range() }));
  expect(s.error === null, `the timeline: ${s.error}`);
  return s.range;
}

// The timeline bar (the page's, or `which`) moved to kept frame `index`, as a
// drag leaves it.
const barTo = (page, index, which = "#timeline") => page.evaluate(([i, selector]) => {
  const bar = document.querySelector(selector);
  bar.value = String(i);
  bar.dispatchEvent(new Event("input"));
}, [index, which]);

async function checkTimeline(browser, base, names) {
  // Paused on frame N, back a second, a frame, forward a frame, to the
  // newest on the bar: each picture the native frame of its number (and the
  // one first shown). lumaric on the virtual clock; flatblob, whose frames
  // do not depend on the time, on the page's own clock, so that its clock
  // values come again from the tape; volblob holds a file open as it runs;
  // twirlix shows true colour.
  for (const [name, n, extra] of [["lumaric", 400, "&headless=1"], ["flatblob", 300, ""],
                                  ["volblob", 200, "&headless=1"], ["twirlix", 300, "&headless=1"]]) {
    if (!names.includes(name)) continue;
    await check(`${name}${extra ? " (virtual clock)" : ""}: paused on frame ${n}, back and forth on the timeline ` +
                `shows the frames of those numbers`, async () => {
      const native = nativeFrames(name, n, [n, n - 70, n - 71, n - 140]);
      await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
        const errors = [];
        page.on("pageerror", (e) => errors.push(String(e)));
        await page.goto(`${base}/${name}.html?pause=${n}${extra}`);
        await onFrame(page, n, "the first pause");
        const first = await canvasPixels(page);
        expect(differences(first, native.frames.get(n)) === 0, `frame ${n} as first shown is not the native one`);
        const steps = [["Control+Shift+Comma", n - 70], ["#back-frame", n - 71], ["Control+Period", n - 70],
                       ["#back-second", n - 140]];
        for (const [how, k] of steps) {
          if (how.startsWith("#")) await page.click(how);
          else await page.keyboard.press(how);
          await onFrame(page, k, how);
          const d = differences(await canvasPixels(page), native.frames.get(k));
          expect(d === 0, `after ${how}, frame ${k}: ${d} pixels differ from the native frame`);
        }
        const r = await page.evaluate(() => window.vgafx.timeline.range());
        expect(r.first === 1 || r.first <= n - 140, `kept from frame ${r.first}`);
        await barTo(page, r.lastIndex);  // the right end: the newest frame
        await onFrame(page, n, "the bar at its end");
        const again = await canvasPixels(page);
        expect(again.length === first.length && again.every((v, i) => v === first[i]),
               `frame ${n} gone back to differs from frame ${n} first shown`);
        const s = await state(page);
        expect(!s.exited && errors.length === 0, `exited ${s.exited}, errors ${errors.join("; ")}`);
      });
    });
  }
  // Two minutes of twirlix (8400 frames) within 256 MB, the oldest of them
  // as first shown; with a small budget the oldest copies go, and the
  // oldest frame still kept is still the native one.
  for (const [name, n, budgetMb, back] of [["twirlix", 8500, 0, 8400], ["flatblob", 3000, 24, 0]]) {
    if (!names.includes(name)) continue;
    await check(`${name}: ${budgetMb ? `within a budget of ${budgetMb} MB the oldest copies go` :
                               `the last ${back} frames are kept within 256 MB`}; the oldest kept is the native frame`, async () => {
      await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
        if (budgetMb) await page.addInitScript((b) => { window.vgafxTimelineBudgetBytes = b; }, budgetMb * 1048576);
        await page.goto(`${base}/${name}.html?pause=${n}&headless=1`);
        const r = await onFrame(page, n, "the first pause");
        const kept = await page.evaluate(() => window.vgafx.timeline.keptBytes);
        const limit = (budgetMb || 256) * 1048576;
        expect(kept <= limit, `${(kept / 1048576).toFixed(1)} MB kept`);
        if (budgetMb) expect(r.first > 1 && r.last === n, `frames ${r.first} to ${r.last} kept`);
        else expect(r.first <= n - back && r.last === n, `frames ${r.first} to ${r.last} kept`);
        const oldest = r.first === 1 ? n - back : r.first;
        await barTo(page, r.firstIndex + (oldest - r.first));
        await onFrame(page, oldest, "the bar at the oldest");
        const native = nativeFrames(name, oldest, [oldest]);
        const d = differences(await canvasPixels(page), native.frames.get(oldest));
        expect(d === 0, `frame ${oldest}: ${d} pixels differ from the native frame`);
      });
    });
  }
  if (names.includes("flatblob")) {
    await check("the timeline's controls on a phone (390 x 844, touch): finger-sized, on the page; a tap goes back a frame", async () => {
      await withPage(browser, { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }, async (page) => {
        await page.goto(`${base}/flatblob.html?pause=150&headless=1`);
        await onFrame(page, 150, "the first pause");
        const boxes = await page.evaluate(() => ["back-second", "back-frame", "forward-frame", "forward-second", "timeline"]
          .map((id) => {
            const b = document.getElementById(id).getBoundingClientRect();
            return { id, h: b.height, w: b.width, left: b.left, right: b.right };
          }));
        for (const b of boxes) {
          expect(b.h >= 44 && b.w >= 44 && b.left >= 0 && b.right <= 390, `${b.id}: ${JSON.stringify(b)}`);
        }
        await page.tap("#back-frame");
        await onFrame(page, 149, "a tap on ◀ 1");
        await page.tap("#forward-second");  // past the newest: to the newest
        await onFrame(page, 150, "a tap on 1 s ▶");
      });
    });
  }
  // Full screen on a phone, upright and on its side: playing, the strip is
  // its one row of keys, Pause and Exit; paused, it has a frame back and
  // forth and the bar, finger-sized and in the window, and they show the
  // kept frames; resumed, it is one row again.
  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
    if (!names.includes("flatblob")) break;
    await check(`flatblob in full screen at ${viewport.width} x ${viewport.height} (touch): paused, the strip goes ` +
                "back and forth through the kept frames; playing, it is one row", async () => {
      await withPage(browser, { viewport, hasTouch: true, isMobile: true }, async (page) => {
        await page.goto(`${base}/flatblob.html?headless=1`);
        await running(page, 5);
        await page.tap("#fullscreen");
        await waitFor(page, () => document.fullscreenElement === document.querySelector("#screen"), 5000,
                      "no full screen");
        const strip = () => page.evaluate(() => {
          const box = (el) => {
            const b = el.getBoundingClientRect();
            return { x: b.left, y: b.top, w: b.width, h: b.height };
          };
          const buttons = [...document.querySelectorAll("#strip > button")].map((b) => box(b));
          return { strip: box(document.querySelector("#strip")), picture: box(document.querySelector("#display")),
                   row: Math.max(...buttons.map((b) => b.h)), rows: new Set(buttons.map((b) => b.y)).size,
                   timeline: getComputedStyle(document.querySelector("#strip .timeline")).display,
                   controls: ["strip-back-frame", "strip-timeline", "strip-forward-frame"].map((id) =>
                     ({ id, ...box(document.getElementById(id)) })),
                   text: document.querySelector("#strip-timeline-text").textContent };
        });
        const oneRow = (s, when) => expect(s.timeline === "none" && s.rows === 1 && s.strip.h <= s.row + 21,
                                           `${when}: the strip is ${s.strip.h} pixels high (${JSON.stringify(s)})`);
        oneRow(await strip(), "playing");
        await page.tap("#strip-pause");
        const n = (await expectStill(page, "the strip's Pause")).frame;
        await onFrame(page, n, "the strip's Pause");
        await waitFor(page, (k) => document.querySelector("#strip-timeline-text").textContent
                                     .startsWith(`frame ${k} of `), 2000, `the strip does not say frame ${n}`, n);
        const paused = await strip();
        expect(paused.timeline !== "none", "paused, the strip has no timeline");
        for (const c of paused.controls) {
          expect(c.h >= 44 && c.w >= 44 && c.x >= 0 && c.y >= 0 && c.x + c.w <= viewport.width &&
                 c.y + c.h <= viewport.height, `${c.id}: ${JSON.stringify(c)}`);
        }
        const native = nativeFrames("flatblob", n, [n - 1, n]);
        for (const [how, k] of [["#strip-back-frame", n - 1], ["#strip-forward-frame", n]]) {
          await page.tap(how);
          await onFrame(page, k, how);
          const d = differences(await canvasPixels(page), native.frames.get(k));
          expect(d === 0, `after ${how}, frame ${k}: ${d} pixels differ from the native frame`);
        }
        const r = await page.evaluate(() => window.vgafx.timeline.range());
        await barTo(page, r.firstIndex, "#strip-timeline");
        await onFrame(page, r.first, "the strip's bar at its start");
        expect((await strip()).text.startsWith(`frame ${r.first} of `), "the strip's text is not the oldest frame's");
        await page.tap("#strip-pause");
        await waitFor(page, (k) => window.vgafx.state.frame > k + 5, 10000, "it does not play on", r.first);
        oneRow(await strip(), "resumed");
      });
    });
  }
  // After the end, on the page and in full screen on a phone: back a frame
  // and along the bar, each picture the native frame of its number (a new
  // run put back there; volblob holds a file open as it runs, vermiq waits
  // on its banner before its first frame), and Resume plays on from it.
  for (const [name, viewport, touch] of [["flatblob", { width: 1100, height: 900 }, false],
                                         ["flatblob", { width: 390, height: 844 }, true],
                                         ["volblob", { width: 1100, height: 900 }, false],
                                         ["vermiq", { width: 1100, height: 900 }, false]]) {
    if (!names.includes(name)) continue;
    await check(`${name} after its end${touch ? ", in full screen on a phone (touch)" : ""}: back and forth through ` +
                "the kept frames shows them, and Resume plays on from one", async () => {
      await withPage(browser, { viewport, hasTouch: touch, isMobile: touch }, async (page) => {
        const errors = [];
        page.on("pageerror", (e) => errors.push(String(e)));
        const press = (selector) => (touch ? page.tap(selector) : page.click(selector));
        const prefix = touch ? "#strip-" : "#";
        const end = `${prefix}key-${PROGRAMS[name].end}`;
        await page.goto(`${base}/${name}.html?headless=1`);
        await running(page, 150);
        if (touch) {
          await page.tap("#fullscreen");
          await waitFor(page, () => document.fullscreenElement !== null, 5000, "no full screen");
        }
        await press(end);
        await waitFor(page, () => window.vgafx.state.exited, 15000, "the program did not end");
        const last = (await state(page)).frame;
        const r = await page.evaluate(() => window.vgafx.timeline.range());
        expect(r.last === last && !(await page.isDisabled(`${prefix}back-frame`)),
               `after the end at frame ${last}: kept ${r.first}–${r.last}, ◀ 1 disabled`);
        const native = nativeFrames(name, last, [last - 1, r.first + 10]);
        const shown = async (k, how) => {
          await onFrame(page, k, how);
          const d = differences(await canvasPixels(page), native.frames.get(k));
          expect(d === 0, `${how}, frame ${k}: ${d} pixels differ from the native frame`);
        };
        await press(`${prefix}back-frame`);
        await shown(last - 1, "◀ 1 after the end");
        const s = await page.evaluate(() => ({ exited: window.vgafx.state.exited,
                                               end: document.querySelector("#end").hidden,
                                               resume: document.querySelector("#pause").textContent }));
        expect(!s.exited && s.end && s.resume === "Resume", `back on a frame after the end: ${JSON.stringify(s)}`);
        await barTo(page, r.firstIndex + 10, touch ? "#strip-timeline" : "#timeline");
        await shown(r.first + 10, "the bar after the end");
        await press(`${prefix}pause`);
        await waitFor(page, (k) => window.vgafx.state.frame > k + 30, 15000, "Resume does not play on", r.first + 10);
        await press(`${prefix}pause`);
        const m = (await expectStill(page, "paused again")).frame;
        const d = differences(await canvasPixels(page), nativeFrames(name, m, [m]).frames.get(m));
        expect(d === 0, `played on to frame ${m}: ${d} pixels differ from the native frame`);
        await press(`${prefix}pause`);
        await press(end);
        await waitFor(page, () => window.vgafx.state.exited, 15000, "the run played on did not end");
        expect((await state(page)).normal && errors.length === 0, `status ${(await state(page)).status}, ${errors}`);
      });
    });
  }
  // flatblob's page on the virtual clock, ended with x after `frames` frames.
  const endedFlatblob = async (page, frames) => {
    await page.goto(`${base}/flatblob.html?headless=1`);
    await running(page, frames);
    await page.keyboard.press("x");
    await waitFor(page, () => window.vgafx.state.exited, 15000, "the program did not end");
    return state(page);
  };
  // Restart at once after ◀ 1 at the end: it waits for the new run that
  // takes over the kept frames (two runtimes would load over one Module),
  // and the page is then on the frame gone to.
  if (names.includes("flatblob")) {
    await check("flatblob after its end, ◀ 1 and at once Restart: Restart waits, the frame gone to is shown", async () => {
      await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
        const last = (await endedFlatblob(page, 300)).frame;
        await page.evaluate(() => {
          document.querySelector("#back-frame").click();
          document.querySelector("#again").click();
        });
        await onFrame(page, last - 1, "◀ 1 after the end");
        const s = await state(page);
        expect(!s.runs && !s.exited && !(await page.isDisabled("#restart")), `after Restart: ${JSON.stringify(s)}`);
      });
    });
    // A new run whose open files are not those of the copies (as for a
    // program that opened or closed a file since its start) is not put
    // back: the end stays, says why, and the kept frames are no longer
    // offered.
    await check("flatblob after its end, a new run with other files open: the end stays and says why", async () => {
      await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
        const before = await endedFlatblob(page, 100);
        await page.evaluate(() => {
          const t = window.vgafx.timeline;
          const revive = t.revive;
          t.revive = (run, module, index, done) => revive(Object.create(run, { machine: { get() {
            const m = run.machine;
            return m && { ...m, openFiles: () => `${m.openFiles()},9:/elsewhere@0` };
          } } }), module, index, done);
        });
        await page.click("#back-frame");
        await waitFor(page, () => document.querySelector("#back-frame").disabled, 15000, "◀ 1 stays offered");
        const s = await state(page);
        const end = await page.evaluate(() => ({ text: document.querySelector("#end-text").textContent,
                                                 shown: !document.querySelector("#end").hidden }));
        expect(s.exited && s.normal && s.frame === before.frame && s.printed === before.printed && end.shown &&
               end.text.includes("cannot be shown"), `after ◀ 1: ${JSON.stringify(s)}, ${JSON.stringify(end)}`);
      });
    });
  }
  // Back on a frame, a key, Resume: the program plays on from that frame
  // with the key; to frame M, held by ?frames=M, it is a native run given
  // the key at the same poll.
  for (const [name, n, back, m, key] of [["lumaric", 100, 70, 130, "Space"], ["flatblob", 200, 140, 320, null]]) {
    if (!names.includes(name)) continue;
    await check(`${name}: resumed from a frame gone back to${key ? `, with ${key}` : ""}, the frames are a fresh ` +
                `run's${key ? " with that key" : ""}`, async () => {
      await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
        await page.goto(`${base}/${name}.html?pause=${n}&frames=${m}&headless=1`);
        await onFrame(page, n, "the first pause");
        const before = (await state(page)).keys.length;
        await page.keyboard.press("Control+Shift+Comma");
        await onFrame(page, n - 70, "back a second");
        if (back > 70) {
          await page.keyboard.press("Control+Shift+Comma");
          await onFrame(page, n - back, "back two seconds");
        }
        if (key) await page.keyboard.press(key);
        await page.click("#pause");
        await waitFor(page, () => window.vgafx.state.exited, 60000, "the program did not end");
        const s = await state(page);
        const keys = s.keys.slice(before);
        const script = keys.map(([ev, poll]) => `${poll}:${ev === 32 ? "space" : ev}`).join(",");
        expect(before === 0 && keys.length === (key ? 1 : 0), `keys ${JSON.stringify(s.keys)}`);
        if (key) expect(keys[0][1] >= n - back && keys[0][1] <= n - back + 1, `the key reached poll ${keys[0][1]}`);
        const native = nativeFrames(name, m, [m], script ? { VGAFX_KEYS: script } : {});
        const got = await canvasPixels(page);
        const d = differences(got, native.frames.get(m));
        expect(s.held === m && d === 0, `frame ${m} (held ${s.held}): ${d} pixels differ from the native run's`);
        expect(s.status === native.status && s.printed === native.stdout,
               `status ${s.status}, native ${native.status}; printed ${JSON.stringify(s.printed)}`);
        if (key) {
          const plain = nativeFrames(name, m, [m]).frames.get(m);
          expect(differences(got, plain) > 1000, `the key changed nothing at frame ${m}`);
        }
      });
    });
  }
}

async function checkSimd(browser, base, names) {
  const FRAMES = 1500;
  for (const name of ["phongbump", "lightbump", "twirlix"].filter((n) => names.includes(n))) {
    await check(`${name}: the SIMD build runs its frames faster than the plain one`, async () => {
      await withPage(browser, {}, async (page) => {
        const run = async (extra) => {
          await page.goto(`${base}/${name}.html?headless=1&pace=0&frames=${FRAMES}${extra}`);
          await waitFor(page, () => window.vgafx.state.exited, 60000, "the run did not end");
          const s = await state(page);
          return s.endedMs - s.firstFrameMs;
        };
        const times = { simd: [], plain: [] };
        for (let i = 0; i < 3; ++i) {
          times.simd.push(await run(""));
          times.plain.push(await run("&simd=0"));
        }
        const median = (a) => a.sort((x, y) => x - y)[1];
        const simd = median(times.simd), plain = median(times.plain);
        console.log(`        ${FRAMES} frames: SIMD ${simd.toFixed(0)} ms, plain ${plain.toFixed(0)} ms (${(plain / simd).toFixed(2)}×)`);
        expect(simd < plain, `SIMD ${simd.toFixed(0)} ms, plain ${plain.toFixed(0)} ms`);
      });
    });
  }
}

async function checkFiles(browser, base, names) {
  if (!names.includes("flatblob")) return;
  const context = await browser.newContext({ viewport: { width: 1100, height: 900 }, acceptDownloads: true });
  const page = await context.newPage();
  const download = async (selector) => {
    const [d] = await Promise.all([page.waitForEvent("download", { timeout: 20000 }), page.click(selector)]);
    const file = path.join(os.tmpdir(), `vgafx-download-${process.pid}-${d.suggestedFilename()}`);
    await d.saveAs(file);
    return { file, name: d.suggestedFilename() };
  };
  const pngSize = (file) => {
    const b = fs.readFileSync(file);
    return { w: b.readUInt32BE(16), h: b.readUInt32BE(20) };
  };
  try {
    await page.goto(`${base}/flatblob.html`);
    await running(page, 5);
    await check("Screenshot saves the picture as seen (4:3, sharp), Raw the 320 x 200 one", async () => {
      const shown = await page.evaluate(() => {
        const b = document.querySelector("#display").getBoundingClientRect();
        return { w: Math.round(b.width), h: Math.round(b.height) };
      });
      const seen = await download("#shot");
      const raw = await download("#shot-raw");
      const a = pngSize(seen.file), b = pngSize(raw.file);
      expect(a.w === shown.w && a.h === shown.h, `the screenshot is ${a.w} x ${a.h}, the picture ${shown.w} x ${shown.h}`);
      expect(b.w === 320 && b.h === 200, `the raw one is ${b.w} x ${b.h}`);
      expect(/^flatblob-.*\.png$/.test(seen.name) && /-raw\.png$/.test(raw.name), `names ${seen.name}, ${raw.name}`);
      fs.rmSync(seen.file);
      fs.rmSync(raw.file);
    });
    await check("Record saves a WebM video of the picture with its frames", async () => {
      await page.click("#record");
      await page.waitForTimeout(1500);
      const video = await download("#record");
      const head = fs.readFileSync(video.file).subarray(0, 4).toString("hex");
      expect(head === "1a45dfa3", `not a WebM file (starts ${head})`);
      const probe = spawnSync("ffprobe", ["-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                          "stream=codec_name,width,height,nb_read_frames", "-of", "json", video.file],
                              { encoding: "utf8" });
      expect(probe.status === 0, `ffprobe: ${probe.stderr}`);
      const stream = JSON.parse(probe.stdout).streams[0];
      expect(stream.width === 640 && stream.height === 480, `${stream.width} x ${stream.height}`);
      expect(Number(stream.nb_read_frames) >= 20, `${stream.nb_read_frames} frames in 1.5 s`);
      fs.rmSync(video.file);
    });
    await check("a recording of 6 s holds every frame the program made, at its rate, with a duration and cues", async () => {
      const before = (await state(page)).frame;
      await page.click("#record");
      await waitFor(page, () => window.vgafx.state.recording > 0, 5000, "the recording did not start");
      await page.waitForTimeout(6000);
      const video = await download("#record");
      const s = await state(page);
      try {
        const probe = spawnSync("ffprobe", ["-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                            "stream=nb_read_frames:format=duration", "-of", "json", video.file],
                                { encoding: "utf8" });
        expect(probe.status === 0, `ffprobe: ${probe.stderr}`);
        const info = JSON.parse(probe.stdout);
        const frames = Number(info.streams[0].nb_read_frames), duration = Number(info.format.duration);
        expect(frames === s.recording, `${frames} frames in the file, ${s.recording} recorded`);
        expect(s.recording === s.recordLast - s.recordFirst + 1 && s.recordFirst > before && s.recording >= 6 * 70 - 10,
               `${s.recording} recorded of frames ${s.recordFirst} to ${s.recordLast}`);
        expect(Math.abs(duration - s.recording / 70) <= 0.1, `a duration of ${info.format.duration} s`);
        expect(fs.readFileSync(video.file).includes(Buffer.from("1c53bb6b", "hex")), "no cues");
        // A player can seek in it: the frame at 4 s decodes.
        const seek = spawnSync("ffmpeg", ["-v", "error", "-ss", "4", "-i", video.file, "-frames:v", "1", "-f", "null", "-"],
                               { encoding: "utf8" });
        expect(seek.status === 0, `seeking to 4 s: ${seek.stderr}`);
      } finally {
        fs.rmSync(video.file);
      }
    });
    await check("the end screen with Restart shows in full screen", async () => {
      await page.click("#fullscreen");
      await waitFor(page, () => document.fullscreenElement === document.querySelector("#screen"), 5000,
                    "no full screen");
      await page.keyboard.press("x");
      await waitFor(page, () => window.vgafx.state.exited, 15000, "the program did not end");
      const end = await page.evaluate(() => {
        const e = document.querySelector("#end");
        const b = e.getBoundingClientRect();
        const again = document.querySelector("#again").getBoundingClientRect();
        return { inside: document.fullscreenElement.contains(e), hidden: e.hidden, h: b.height,
                 bottom: b.bottom, again: again.height > 0 && again.bottom <= innerHeight, text: e.textContent };
      });
      expect(end.inside && !end.hidden && end.h > 0 && end.again && end.bottom <= 900.5,
             `the end screen ${JSON.stringify(end)}`);
      expect(/ended normally/.test(end.text), `it says "${end.text}"`);
    });
  } finally {
    await context.close();
  }
}

// --- the "how it works" panel -------------------------------------------------------

// Each program's views, as the native build lists them ("NAME VIEW VIEW ...").
function nativeViews() {
  const r = spawnSync(path.join(NATIVE_BIN, "list-views"), [], { encoding: "utf8" });
  if (r.status !== 0) throw new Error(`list-views failed (status ${r.status}): ${r.stderr}`);
  return Object.fromEntries(r.stdout.trim().split("\n").map((l) => l.split(" ")).map(([p, ...v]) => [p, v]));
}

// The paragraph of each view, "program/view" -> text, from browser/views.tsv.
function viewParagraphs() {
  const file = path.join(path.dirname(new URL(import.meta.url).pathname), "views.tsv");
  const out = {};
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const f = line.split("\t");
    if (line && !line.startsWith("#") && f.length === 3) out[`${f[0]}/${f[1]}`] = f[2];
  }
  return out;
}

// Each view canvas of the panel: its name, size, a digest of its pixels and
// whether all of them are one colour.
const viewCanvases = (page) => page.evaluate(() => [...document.querySelectorAll("#how canvas")].map((c) => {
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let hash = 2166136261, uniform = true;
  for (let i = 0; i < d.length; ++i) {
    hash = Math.imul(hash ^ d[i], 16777619) >>> 0;
    if (d[i] !== d[i & 3]) uniform = false;
  }
  const card = c.closest(".view");
  return { name: c.dataset.view, width: c.width, height: c.height, hash, uniform,
           paragraph: card ? card.querySelector("p").textContent : "" };
}));

// Views that show what never changes while the program runs: the height
// picture and its slopes.
const STILL_VIEWS = new Set(["phongbump/heights", "phongbump/slopes", "lightbump/heights", "lightbump/slopes"]);

// The native headless capture of view VIEW at frame N, as RGB.
function nativeView(name, view, n) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `vgafx-view-${name}-`));
  try {
    const r = runNative(name, { VGAFX_FRAMES: String(n), VGAFX_FRAME_RANGE: `${n}-${n}`,
                                VGAFX_CAPTURE_VIEW: `${view}:${dir}` });
    const file = path.join(dir, `${view}-${String(n).padStart(6, "0")}.png`);
    if (!fs.existsSync(file)) throw new Error(`the native ${name} wrote no ${view} view of frame ${n} (status ${r.status})`);
    return readPng(file);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function checkViews(browser, base, names) {
  const listed = nativeViews();
  const paragraphs = viewParagraphs();
  await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page) => {
    for (const name of names) {
      await check(`${name}: the panel shows its views (${(listed[name] || []).join(", ")}), each with its paragraph, ` +
                  "none blank, the moving ones moving", async () => {
        const errors = [];
        page.removeAllListeners("pageerror");
        page.on("pageerror", (e) => errors.push(String(e)));
        await page.goto(`${base}/${name}.html?views=1`);
        await waitFor(page, () => window.vgafx.views.frame > 5, 30000, "no views drawn");
        const first = await viewCanvases(page);
        await page.waitForTimeout(1000);
        const second = await viewCanvases(page);
        const shown = first.map((c) => c.name);
        expect(JSON.stringify(shown) === JSON.stringify(listed[name]),
               `the panel shows ${JSON.stringify(shown)}, the program has ${JSON.stringify(listed[name])}`);
        for (const [i, c] of first.entries()) {
          const key = `${name}/${c.name}`;
          expect(paragraphs[key] && c.paragraph === paragraphs[key], `${c.name}: the paragraph is "${c.paragraph}"`);
          expect(!c.uniform && !second[i].uniform, `${c.name} is one colour`);
          if (STILL_VIEWS.has(key)) expect(c.hash === second[i].hash, `${c.name} changed, though it shows what stays`);
          else expect(c.hash !== second[i].hash, `${c.name} did not change in 1 s`);
        }
        expect(errors.length === 0, `page errors: ${errors.join("; ")}`);
      });
    }
  });
  // Paused with the panel open, the program stands at the end of a frame:
  // the picture and the views are that frame's, as the native headless run
  // captures them; and so after each Step.
  const sameAsNative = async (page, name, views) => {
    const n = (await state(page)).frame;
    const native = nativeFrame(name, n, {});
    const picture = await page.evaluate(() => {
      const f = window.vgafx.frame;
      return Array.from(f.getContext("2d").getImageData(0, 0, f.width, f.height).data);
    });
    const off = differences(picture, native.png.rgb);
    expect(off === 0, `the picture at frame ${n}: ${off} pixels differ from the native frame`);
    for (const view of views) {
      const png = nativeView(name, view, n);
      const got = await page.evaluate((v) => {
        const c = document.querySelector(`#how canvas[data-view="${v}"]`);
        return { width: c.width, height: c.height, rgba: Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data) };
      }, view);
      expect(got.width === png.width && got.height === png.height,
             `${view}: ${got.width} x ${got.height}, native ${png.width} x ${png.height}`);
      const differ = differences(got.rgba, png.rgb);
      expect(differ === 0, `${view} at frame ${n}: ${differ} pixels differ from the native capture`);
    }
  };
  // The page of `name` with the panel open, paused on frame n with its views.
  const pausedWithViews = async (page, name, n) => {
    await page.goto(`${base}/${name}.html?views=1&pause=${n}`);
    await waitFor(page, (k) => window.vgafx.state.frame === k && window.vgafx.views.frame === k &&
                               window.vgafx.timeline.ready(), 30000, `not paused on frame ${n} with its views`, n);
  };
  for (const name of ["flatblob", "volblob", "lightbump"]) {
    if (!names.includes(name)) continue;
    await check(`${name}: paused, then stepped, the picture and each view are the native frame and --capture-view`, async () => {
      await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page) => {
        await page.goto(`${base}/${name}.html?views=1`);
        await waitFor(page, () => window.vgafx.views.frame > 20, 30000, "no views drawn");
        await page.click("#how-pause");
        await waitFor(page, () => window.vgafx.state.frame === window.vgafx.views.frame && !window.vgafx.clock.stepping,
                      5000, "the views are not of the frame the pause stopped at");
        await page.waitForTimeout(300);
        await sameAsNative(page, name, listed[name]);
        const at = (await state(page)).frame;
        await page.click("#how-step");
        await waitFor(page, (n) => window.vgafx.state.frame === n + 1 && window.vgafx.views.frame === n + 1, 5000,
                      `Step did not bring the views of frame ${at + 1}`, at);
        await page.waitForTimeout(300);
        await sameAsNative(page, name, listed[name]);
      });
    });
  }
  if (names.includes("flatblob")) {
    await check("flatblob: a second back on the timeline with the panel open, the picture and each view are that " +
                "frame's native ones", async () => {
      await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page) => {
        await pausedWithViews(page, "flatblob", 200);
        await page.keyboard.press("Control+Shift+Comma");
        await waitFor(page, () => window.vgafx.state.frame === 130 && window.vgafx.views.frame === 130, 10000,
                      "no views of frame 130 after going back a second");
        await sameAsNative(page, "flatblob", listed.flatblob);
      });
    });
    await check("the panel closed draws no view; opened it draws them, closed again it stops", async () => {
      await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page) => {
        await page.goto(`${base}/flatblob.html`);
        await running(page, 30);
        expect((await page.evaluate(() => window.vgafx.views.draws)) === 0, "views drawn with the panel closed");
        expect(await page.isHidden("#how"), "the panel shows before it is opened");
        await page.click("#how-toggle");
        await waitFor(page, () => window.vgafx.views.draws >= 20, 5000, "no views drawn with the panel open");
        await page.click("#how-toggle");
        await page.waitForTimeout(100);
        const closed = await page.evaluate(() => window.vgafx.views.draws);
        await page.waitForTimeout(700);
        const later = await page.evaluate(() => window.vgafx.views.draws);
        expect(later === closed, `${later - closed} views drawn after the panel closed`);
        expect(await page.isHidden("#how"), "the panel still shows");
        expect((await state(page)).frames > 60, "the program stopped");
      });
    });
  }
  // The inspector: the mouse over a view, or a touch on it, reads the view's
  // values at that point into a line under it. phongbump's heights view
  // shows grey(height) and its slopes view (128 + slope x / 2, 128 + slope y
  // / 2, 96), clamped: the values read are those its pixels show.
  const lean = (slope) => Math.max(0, Math.min(255, 128 + Math.trunc(slope / 2)));
  const INSPECTED = {
    heights: [/^height (-?\d+)   slope x (-?\d+)   slope y (-?\d+)$/,
              ([h], [r, g, b]) => r === Math.max(0, Math.min(255, h)) && g === r && b === r],
    slopes: [/^slope x (-?\d+)   slope y (-?\d+)$/,
             ([sx, sy], [r, g, b]) => r === lean(sx) && g === lean(sy) && b === 96],
  };
  const readingLine = (page, view) => page.evaluate((v) => {
    const line = document.querySelector(`#how .view[data-view="${v}"] .view-reading`);
    return line ? line.textContent : null;
  }, view);
  // The page point over pixel (x, y) of a view's canvas.
  const overPixel = (page, view, x, y) => page.evaluate(([v, px, py]) => {
    const c = document.querySelector(`#how canvas[data-view="${v}"]`);
    c.scrollIntoView({ block: "center" });
    const b = c.getBoundingClientRect();
    return { x: b.left + ((px + 0.5) * b.width) / c.width, y: b.top + ((py + 0.5) * b.height) / c.height };
  }, [view, x, y]);
  for (const [viewport, touch, view, points] of [
    [{ width: 1280, height: 800 }, false, "heights", [[10, 10], [160, 100], [319, 199]]],
    [{ width: 390, height: 844 }, true, "slopes", [[50, 120], [200, 30]]]]) {
    if (!names.includes("phongbump")) break;
    const how = touch ? "a touch on a view, phone" : "the mouse over a view";
    await check(`phongbump: the inspector (${how}) reads the ${view} view's values, those its pixels show`, async () => {
      await withPage(browser, { viewport, hasTouch: touch, isMobile: touch }, async (page) => {
        await pausedWithViews(page, "phongbump", 40);
        const [pattern, agrees] = INSPECTED[view];
        for (const [x, y] of points) {
          const at = await overPixel(page, view, x, y);
          if (touch) await page.touchscreen.tap(at.x, at.y);
          else await page.mouse.move(at.x, at.y);
          await waitFor(page, ([v, px]) => {
            const line = document.querySelector(`#how .view[data-view="${v}"] .view-reading`);
            return line && line.textContent.startsWith(`view ${v}   x `) && !line.textContent.includes("reading ...") &&
                   Math.abs(Number(line.textContent.split(" x ")[1].split(" ")[0]) - px) <= 1;
          }, 5000, `no reading of ${view} at ${x}, ${y}`, [view, x]);
          const line = await readingLine(page, view);
          const [, rx, ry, rest] = line.match(/^view \w+   x (\d+) y (\d+)   (.*)$/) || [];
          const values = (rest || "").match(pattern);
          expect(values && Math.abs(rx - x) <= 1 && Math.abs(ry - y) <= 1, `the line "${line}" at ${x}, ${y}`);
          const pixel = await page.evaluate(([v, px, py]) => Array.from(
            document.querySelector(`#how canvas[data-view="${v}"]`).getContext("2d").getImageData(px, py, 1, 1).data),
          [view, Number(rx), Number(ry)]);
          expect(agrees(values.slice(1).map(Number), pixel), `"${line}", but the view's pixel there is ${pixel}`);
        }
        const lines = await page.evaluate(() => document.querySelectorAll("#how .view-reading").length);
        expect(lines === 1, `${lines} reading lines in the panel`);
      });
    });
  }
  if (names.includes("flatblob")) {
    await check("flatblob: the inspector's reading follows the frames (back on the timeline, playing) and goes with " +
                "the mouse", async () => {
      await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page) => {
        await pausedWithViews(page, "flatblob", 200);
        const at = await overPixel(page, "field", 150, 100);
        await page.mouse.move(at.x, at.y);
        const value = async (what, differentFrom = null) => {
          await waitFor(page, (old) => {
            const line = document.querySelector('#how .view[data-view="field"] .view-reading');
            return line && /   field -?[0-9.e+-]+$/.test(line.textContent) && line.textContent !== old;
          }, 10000, `no reading of the field ${what}`, differentFrom);
          return readingLine(page, "field");
        };
        const paused = await value("paused on frame 200");
        await page.keyboard.press("Control+Shift+Comma");
        await waitFor(page, () => window.vgafx.state.frame === 130 && window.vgafx.views.frame === 130, 10000,
                      "not back on frame 130");
        const back = await value("back on frame 130", paused);
        await page.evaluate(() => window.vgafx.pause());  // Resume, the mouse staying on the view
        await value("playing on", back);
        await page.mouse.move(5, 5);
        await waitFor(page, () => !document.querySelector("#how .view-reading"), 5000,
                      "the line stays with the mouse gone");
      });
    });
  }
  // A phone held upright: the views under the picture; a phone on its side
  // and desktops: beside it. All of the picture and of the panel's bar in
  // the window, the views as wide as the panel, nothing wider than the page.
  for (const [name, viewport, where] of [["vermiq", { width: 390, height: 844 }, "under"],
                                         ["phongbump", { width: 390, height: 844 }, "under"],
                                         ["phongbump", { width: 844, height: 390 }, "beside"],
                                         ["flatblob", { width: 1280, height: 800 }, "beside"],
                                         ["volblob", { width: 2560, height: 1440 }, "beside"]]) {
    if (!names.includes(name)) continue;
    const phone = viewport.width < 1000;
    await check(`${name} at ${viewport.width} x ${viewport.height} with the panel open: the views ${where} the picture, ` +
                "both in the window", async () => {
      await withPage(browser, { viewport, hasTouch: phone, isMobile: phone }, async (page) => {
        await page.goto(`${base}/${name}.html?views=1`);
        await waitFor(page, () => window.vgafx.views.frame > 0, 30000, "no views drawn");
        const r = await page.evaluate(() => {
          const box = (el) => { const b = el.getBoundingClientRect(); return { x: b.left, y: b.top, w: b.width, h: b.height }; };
          return { picture: box(document.querySelector("#display")), panel: box(document.querySelector("#how")),
                   bar: box(document.querySelector("#how .view-bar")), step: box(document.querySelector("#how-step")),
                   view: box(document.querySelector("#how canvas")), list: box(document.querySelector("#how .view-list")),
                   pageWidth: document.documentElement.scrollWidth };
        });
        const inside = (b) => b.x >= 0 && b.y >= 0 && b.x + b.w <= viewport.width + 0.5 && b.y + b.h <= viewport.height + 0.5;
        const p = r.picture;
        expect(Math.abs(p.w * 3 - p.h * 4) <= 3, `the picture is ${p.w} x ${p.h}, not 4:3`);
        expect(inside(p) && inside(r.bar) && inside(r.step), `the picture or the bar leaves the window: ${JSON.stringify(r)}`);
        expect(r.pageWidth <= viewport.width, `the page is ${r.pageWidth} pixels wide`);
        expect(r.view.w >= Math.min(260, r.list.w - 20) && r.view.x + r.view.w <= viewport.width,
               `the first view is ${r.view.w} pixels wide at ${r.view.x}`);
        expect(r.view.y < viewport.height - 60, `the first view starts at ${r.view.y}, below the window`);
        if (where === "under") expect(r.panel.y >= p.y + p.h && p.w >= 0.9 * viewport.width - 20, JSON.stringify(r));
        else expect(r.panel.x >= p.x + p.w && r.panel.y < p.y + p.h, JSON.stringify(r));
      });
    });
  }
}

async function checkLoading(browser, base, names) {
  if (!names.includes("flatblob")) return;
  await check("opened from file://, the page says in one sentence how to open it", async () => {
    await withPage(browser, {}, async (page) => {
      await page.goto(`file://${path.resolve(SITE)}/flatblob.html`);
      await waitFor(page, () => window.vgafx.state.error !== null, 10000, "no message");
      const text = (await pageText(page, "#status")).trim();
      expect(/cannot run from a file/.test(text) && /--serve/.test(text), `it says "${text}"`);
    });
  });
  await check("with the .wasm missing, the page says so and what to do (no internal abort)", async () => {
    await withPage(browser, {}, async (page) => {
      await page.route(/flatblob(-simd)?\.wasm(\.gz)?$/, (r) => r.fulfill({ status: 404, body: "" }));
      await page.goto(`${base}/flatblob.html`);
      await waitFor(page, () => window.vgafx.state.error !== null, 10000, "no message");
      const text = (await pageText(page, "#status")).trim();
      expect(/flatblob(-simd)?\.wasm is missing/.test(text) && /\.\/vgafx web/.test(text) && !/abort/i.test(text),
             `it says "${text}"`);
      expect(!(await page.isHidden("#end")), "the end screen is hidden");
    });
  });
  // Any file of the page missing: one sentence, naming it and what to do.
  for (const [name, missing] of [["lumaric", "lumaric.data"], ["lumaric", "lumaric.data.js"],
                                 ["flatblob", "flatblob-simd.js"]]) {
    if (!names.includes(name)) continue;
    await check(`with ${missing} missing, the page says so in one sentence`, async () => {
      await withPage(browser, {}, async (page) => {
        await page.route(`**/${missing}`, (r) => r.fulfill({ status: 404, body: "" }));
        await page.goto(`${base}/${name}.html`);
        await waitFor(page, () => window.vgafx.state.error !== null, 15000, "no message");
        const text = (await pageText(page, "#status")).trim();
        expect(text.includes(`${missing} is missing`) && /\.\/vgafx web\.$/.test(text) &&
               text.split(/[.!?](\s|$)/).filter((t) => t && t.trim()).length === 1 && !/abort/i.test(text),
               `it says "${text}"`);
        expect(!(await page.isHidden("#end")), "the end screen is hidden");
      });
    });
  }
  await check("the page loads its code gzipped and its data packed, with a progress bar", async () => {
    await withPage(browser, {}, async (page) => {
      const fetched = [];
      page.on("request", (r) => fetched.push(new URL(r.url()).pathname));
      await page.goto(`${base}/lumaric.html`);
      await running(page, 1);
      const bar = await page.evaluate(() => ({ max: document.querySelector("#progress").max,
                                                value: document.querySelector("#progress").value,
                                                visible: getComputedStyle(document.querySelector("#progress")).display }));
      const simd = (await state(page)).simd;
      const wasm = fs.statSync(path.join(SITE, `lumaric${simd ? "-simd" : ""}.wasm.gz`)).size;
      const packed = fs.statSync(path.join(SITE, "lumaric.data")).size;
      let raw = 0;
      for (const f of fs.readdirSync(path.join(WEB_DATA, "lumaric"))) raw += fs.statSync(path.join(WEB_DATA, "lumaric", f)).size;
      expect(bar.max >= wasm + packed && bar.value === bar.max && bar.visible === "none", `progress ${JSON.stringify(bar)}`);
      expect(packed < raw * 0.8, `the data is ${packed} bytes for ${raw}`);
      const code = `lumaric${simd ? "-simd" : ""}.wasm`;
      const plain = fs.statSync(path.join(SITE, code)).size;
      expect(fetched.includes(`/${code}.gz`) && !fetched.includes(`/${code}`) && wasm < plain / 2,
             `fetched ${fetched.filter((f) => f.includes("wasm"))}: ${wasm} bytes for ${plain}`);
    });
  });
}

async function checkIndex(browser, base, names) {
  await check("the index is a live wall: tiles on the screen play, scrolled away they stop; a click opens the page", async () => {
    await withPage(browser, { viewport: { width: 900, height: 700 } }, async (page) => {
      await page.goto(`${base}/index.html`);
      const links = await page.$$eval(".gallery a", (as) => as.map((a) => a.getAttribute("href")));
      expect(names.every((n) => links.includes(`${n}.html`)), `links ${links.join(", ")}`);
      const broken = await page.$$eval(".gallery img", (imgs) => imgs.filter((i) => !i.naturalWidth).length);
      expect(broken === 0, `${broken} stills do not load`);
      const first = names[0], last = names[names.length - 1];
      const playing = (n) => page.evaluate((name) => {
        const f = document.querySelector(`.tile[href="${name}.html"] iframe`);
        return f && f.contentWindow.vgafx ? f.contentWindow.vgafx.state.frames : -1;
      }, n);
      await waitFor(page, (n) => {
        const f = document.querySelector(`.tile[href="${n}.html"] iframe`);
        return f && f.contentWindow.vgafx && f.contentWindow.vgafx.state.frames > 5;
      }, 30000, `${first} does not play in its tile`, first);
      if (names.length < 6) return;  // too few tiles to scroll any away
      expect((await playing(last)) === -1, `${last}, off the screen, plays`);
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await waitFor(page, (n) => !document.querySelector(`.tile[href="${n}.html"] iframe`), 5000,
                    `${first} still plays scrolled away`, first);
      await waitFor(page, (n) => {
        const f = document.querySelector(`.tile[href="${n}.html"] iframe`);
        return f && f.contentWindow.vgafx && f.contentWindow.vgafx.state.frames > 5;
      }, 30000, `${last} does not play once scrolled to`, last);
      await page.click(`.tile[href="${last}.html"]`);
      await page.waitForURL(`**/${last}.html`);
    });
  });
  // Until a tile plays, its still shows: on a slow line, from a file, and
  // for a visitor who prefers reduced motion (whose tiles never play).
  const stillsShown = (page) => page.evaluate(() => Array.from(document.querySelectorAll(".gallery .tile")).map((t) => {
    const img = t.querySelector("img"), frame = t.querySelector("iframe");
    return { still: Boolean(img && img.naturalWidth), covered: Boolean(frame && getComputedStyle(frame).opacity !== "0") };
  }));
  for (const [how, options, url, slow] of [
    ["on a slow line", {}, `${base}/index.html`, true],
    ["opened from a file", {}, `file://${path.resolve(SITE)}/index.html`, false],
    ["with reduced motion", { reducedMotion: "reduce" }, `${base}/index.html`, false]]) {
    await check(`the index ${how}: the stills show, no tile is black`, async () => {
      await withPage(browser, { viewport: { width: 900, height: 700 }, ...options }, async (page) => {
        if (slow) await page.route(/\.(wasm|wasm\.gz|data)$/, async (r) => { await new Promise((ok) => setTimeout(ok, 4000)); await r.continue(); });
        await page.goto(url);
        await page.waitForTimeout(2000);
        const tiles = await stillsShown(page);
        const frames = await page.evaluate(() => document.querySelectorAll(".gallery iframe").length);
        expect(tiles.length >= Math.min(names.length, 1) && tiles.every((t) => t.still && !t.covered),
               `tiles ${JSON.stringify(tiles)}`);
        if (how === "with reduced motion") expect(frames === 0, `${frames} tiles play`);
        else expect(frames > 0, "no tile started to play");
      });
    });
  }
  if (names.includes("flatblob")) {
    await check("a tile whose program ends plays it again", async () => {
      await withPage(browser, { viewport: { width: 280, height: 210 } }, async (page) => {
        await page.goto(`${base}/flatblob.html?embed=1&frames=30`);
        await waitFor(page, () => window.vgafx.state.runs === 2 && window.vgafx.state.frames > 10, 20000,
                      "it did not play again");
      });
    });
  }
  if (names.length >= 3) {
    const [first, second, third] = names;
    await check(`the show: ${first} for its seconds, then ${second}; Next and PageUp go on at once`, async () => {
      await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page) => {
        await page.goto(`${base}/index.html`);
        const start = await page.getAttribute(".show-link a", "href");
        expect(start === `${first}.html?show=20`, `the index starts the show at ${start}`);
        await page.goto(`${base}/${first}.html?show=2`);
        await page.waitForURL(`**/${second}.html?show=2`, { timeout: 20000 });
        await waitFor(page, () => /program 2 of/.test(document.querySelector("#show-text")?.textContent || ""), 10000,
                      "no show bar");
        await page.click("#show-next");
        await page.waitForURL(`**/${third}.html?show=2`, { timeout: 10000 });
        await running(page, 1);
        await page.keyboard.press("PageUp");
        await page.waitForURL(`**/${second}.html?show=2`, { timeout: 10000 });
      });
    });
  }
  if (names.includes("flatblob")) {
    await check("a visited page plays again without a network (the service worker)", async () => {
      await withPage(browser, { viewport: { width: 1100, height: 900 } }, async (page, context) => {
        await page.goto(`${base}/flatblob.html`);
        await running(page, 5);
        const ready = await page.evaluate(() => Promise.race([navigator.serviceWorker.ready.then(() => true),
                                                              new Promise((done) => setTimeout(() => done(false), 10000))]));
        expect(ready, "no service worker within 10 s");
        await page.reload();  // now under the worker, which keeps what the page loads
        await running(page, 5);
        await context.setOffline(true);
        await page.reload();
        await running(page, 20);
        const s = await state(page);
        expect(s.error === null && !s.exited, `offline: ${JSON.stringify(s)}`);
      });
    });
  }
  await check("program pages link the previous and the next program", async () => {
    await withPage(browser, {}, async (page) => {
      for (let i = 0; i < names.length; ++i) {
        await page.goto(`${base}/${names[i]}.html?paused=1`);
        const prev = await page.$$eval("a[rel=prev]", (as) => as.map((a) => a.getAttribute("href")));
        const next = await page.$$eval("a[rel=next]", (as) => as.map((a) => a.getAttribute("href")));
        const order = Object.keys(PROGRAMS).filter((n) => fs.existsSync(path.join(SITE, `${n}.html`)));
        const k = order.indexOf(names[i]);
        expect(JSON.stringify(prev) === JSON.stringify(k > 0 ? [`${order[k - 1]}.html`] : []) &&
               JSON.stringify(next) === JSON.stringify(k + 1 < order.length ? [`${order[k + 1]}.html`] : []),
               `${names[i]}: previous ${prev}, next ${next}`);
      }
    });
  });
}

async function main() {
  const only = process.argv.slice(2);
  const programsOnly = only.filter((n) => n !== "page");
  const names = Object.keys(PROGRAMS).filter((n) => fs.existsSync(path.join(SITE, `${n}.html`)) &&
                                                     (!programsOnly.length || programsOnly.includes(n)));
  const server = await serve(SITE);
  const base = `http://127.0.0.1:${server.address().port}`;
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: !root,  // --no-sandbox only when running as root
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
  try {
    for (const name of names) await checkProgram(context, base, name);
    for (const [name, n, extra, env] of EXACT) {
      if (names.includes(name)) await checkExact(context, base, name, n, extra, env);
    }
    await context.close();
    if (!only.length || only.includes("page")) {
      await checkIndex(browser, base, names);
      await checkRateAndCpu(browser, base, names);
      await checkTimeControls(browser, base, names);
      await checkTouch(browser, base, names);
      await checkLayout(browser, base, names);
      await checkBannerAndEnd(browser, base, names);
      await checkPolish(browser, base, names);
      await checkTimeline(browser, base, names);
      await checkSimd(browser, base, names);
      await checkFiles(browser, base, names);
      await checkViews(browser, base, names);
      await checkLoading(browser, base, names);
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
