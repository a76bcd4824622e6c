// test.mjs - the browser build in headless Chromium (run by browser/test.sh).
//
//   VGAFX_SITE=DIR VGAFX_NATIVE_BIN=DIR VGAFX_WEB_DATA=DIR node test.mjs [NAME...]
//
// Serves the built site on 127.0.0.1, opens every program page and checks
// that it loads, animates (two screenshots of the screen differ) and ends on
// its key with the exit status of the native program ended the same way; and
// that the picture after N frames (?frames=N) equals the native headless
// capture of frame N pixel for pixel (EXACT below).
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

// How each program is ended: the key pressed on the page, the same key in the
// host's key script, and a key that must not end it (where there is one).
const PROGRAMS = {
  flatblob: { key: "x", script: "x" },
  lumaric: { key: "x", script: "x", harmless: " " },
  volblob: { key: "x", script: "x" },
  vermiq: { key: "x", script: "x" },
  twirlix: { key: "x", script: "x" },
  dotflare: { key: "x", script: "x" },
  dotwave: { key: "x", script: "x" },
  phongbump: { key: "Escape", script: "esc", harmless: "x" },
  lightbump: { key: "Escape", script: "esc", harmless: "x" },
};
// Frame-exact runs: program, frame N, URL parameters beyond frames=N, the
// settings of the native run that matches. flatblob (mode 13h) and phongbump
// (mode 13h, data files) on both clocks. vermiq's points come from a
// generator seeded with the time of day after its banner pauses, so its
// frames check the virtual clock, its start and a run over midnight (on the
// 640 x 480 screen). twirlix checks the true-colour picture and the frame
// rate it prints from the virtual clock; lumaric the frame held while the
// program fades out after the key, and a driver that spins on the tick count.
// On the virtual clock the text printed equals the native standard output.
// dotflare is not compared: its palette takes powers in long double, which is
// the x87's extended precision natively and IEEE quadruple precision in the
// browser, and the browser's cosine differs from the native one in the last
// bit for some angles.
const EXACT = [
  ["flatblob", 37, "&headless=1", {}],
  ["flatblob", 90, "", {}],
  ["phongbump", 23, "&headless=1", {}],
  ["phongbump", 61, "", {}],
  ["vermiq", 3, "&headless=1", {}],
  ["vermiq", 2, "&headless=1&time=23:59:59", { VGAFX_TIME: "23:59:59" }],
  ["twirlix", 300, "&headless=1", {}],
  ["lumaric", 300, "&headless=1", {}],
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
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
      res.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// --- the checks -------------------------------------------------------------------
let passed = 0, failed = 0;
async function check(title, fn) {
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

async function waitFor(page, condition, timeout, what) {
  try {
    await page.waitForFunction(condition, null, { timeout, polling: 50 });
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
      await waitFor(page, (n) => window.vgafx.state.shown > n + 10, 15000, "fewer than 10 new frames");
      const display = page.locator("#display");
      const first = await display.screenshot();
      await page.waitForTimeout(700);
      const second = await display.screenshot();
      expect(!first.equals(second), "two screenshots 0.7 s apart are the same");
      expect(shown >= 1, "no frame before the screenshots");
    });
    if (how.harmless) {
      await check(`${name}: "${how.harmless}" does not end it`, async () => {
        await page.keyboard.press(how.harmless === " " ? "Space" : how.harmless);
        const before = (await state(page)).shown;
        await waitFor(page, (n) => window.vgafx.state.shown > n + 10, 15000, "the program stopped showing frames");
        expect(!(await state(page)).exited, "the program ended");
        expect(before > 0, "no frames");
      });
    }
    await check(`${name}: ${how.key} ends it with the native program's exit status`, async () => {
      await page.keyboard.press(how.key);
      await waitFor(page, () => window.vgafx.state.exited, 30000, "the program did not end");
      const s = await state(page);
      const native = runNative(name, { VGAFX_KEYS: `20:${how.script}`, VGAFX_FRAMES: "2000" });
      expect(s.status === native.status, `exit status ${s.status}, native ${native.status}`);
      expect(s.error === null, `error: ${s.error}`);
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
      expect(s.held === n, `the screen holds frame ${s.held}`);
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

async function main() {
  const only = process.argv.slice(2);
  const names = Object.keys(PROGRAMS).filter((n) => fs.existsSync(path.join(SITE, `${n}.html`)) &&
                                                     (!only.length || only.includes(n)));
  const server = await serve(SITE);
  const base = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vgafx-chromium-"));
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: !root,  // --no-sandbox only when running as root
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
    viewport: { width: 1100, height: 900 },
  });
  try {
    await check("the index links every built program and shows its still", async () => {
      const page = await context.newPage();
      await page.goto(`${base}/index.html`);
      const links = await page.$$eval(".gallery a", (as) => as.map((a) => a.getAttribute("href")));
      expect(names.every((n) => links.includes(`${n}.html`)), `links ${links.join(", ")}`);
      const broken = await page.$$eval(".gallery img", (imgs) => imgs.filter((i) => !i.naturalWidth).length);
      expect(broken === 0, `${broken} stills do not load`);
      await page.close();
    });
    for (const name of names) await checkProgram(context, base, name);
    for (const [name, n, extra, env] of EXACT) {
      if (names.includes(name)) await checkExact(context, base, name, n, extra, env);
    }
  } finally {
    await context.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
