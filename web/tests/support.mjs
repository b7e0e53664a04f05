// What the browser tests share: the page's server (web/serve.py) and headless Chromium, a phone's
// viewport with touch, the game's state as the page publishes it, the points of its buttons, a
// player's shot, and the page's first frame as a person sees it.
//
// `setup()` registers the hooks that start one server for build/web/site and one browser for a
// test file; `base` and `browser` are theirs once the file's tests run. BB_CHROMIUM names the
// browser (default /usr/bin/chromium).
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
// BB_WEB_SITE serves another build of the page (to compare builds of the program).
export const site = process.env.BB_WEB_SITE || path.join(root, 'build/web/site');
export const shots = path.join(root, 'build/web/screenshots');
export const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true,
  hasTouch: true };

export let base, browser;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Serves `dir` with web/serve.py (or the server `script` that takes its options) on a free
// port of this machine: { base, stop() }. With `log`, the server appends a line per answer to
// that file (web/serve.py's BB_SERVE_LOG).
export async function serve(dir, log = null, script = path.join(root, 'web/serve.py')) {
  const env = { ...process.env, BB_SERVE_QUIET: '1' };
  if (log) env.BB_SERVE_LOG = log;
  const server = spawn('python3', [script, '--dir', dir, '--port', '0'],
    { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = /on (http:\/\/[^ ]+\/)/.exec(out);
      if (m) resolve(m[1]);
    });
    server.on('exit', (code) => reject(new Error(`the server stopped (${code})`)));
  });
  const exited = new Promise((r) => server.on('exit', r));
  return {
    base: url,
    async stop() {
      if (server.exitCode === null && server.signalCode === null) server.kill();
      await exited;
    },
  };
}

export async function launch() {
  return puppeteer.launch({
    executablePath: process.env.BB_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Chromium's sandbox cannot start as root (a container's test run), only there is it off.
    args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
}

// One server of build/web/site and one browser for the test file that calls it.
export function setup() {
  let server;
  before(async () => {
    server = await serve(site);
    base = server.base;
    browser = await launch();
    mkdirSync(shots, { recursive: true });
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
  });
}

// The game's state as the page publishes it.
export async function state(page) {
  const text = await page.$eval('#bb-state', (e) => e.textContent);
  return text ? JSON.parse(text) : null;
}

export async function waitFor(page, what, check, ms = 30000) {
  const end = Date.now() + ms;
  let last = null;
  while (Date.now() < end) {
    last = await state(page);
    if (last && check(last)) return last;
    await sleep(100);
  }
  assert.fail(`timed out waiting for ${what}; last state ${JSON.stringify(last)}`);
}

// A page of the game in `context` (a fresh browser profile when none is given), once the game
// runs; `messages` collects the page's console messages ({type, text}) from its start. `url` is
// the page's address (default: the server's, with `query`). `files` maps paths of the page's
// origin to bytes the page is served there (a replay).
export async function open(viewport = phone, query = '', context = null, url = null,
  files = null) {
  context ??= await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [], messages = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }));
  if (files) {
    await page.setRequestInterception(true);
    page.on('request', (r) => {
      const bytes = files[new URL(r.url()).pathname];
      if (bytes) r.respond({ status: 200, contentType: 'application/octet-stream', body: bytes });
      else r.continue();
    });
  }
  await page.setViewport(viewport);
  await page.goto((url ?? base) + query);
  await waitFor(page, 'the game to start', (s) => s !== null, 60000);
  return { context, page, errors, messages };
}

// Points on the page, in CSS pixels, of interface elements laid out on the 1080 x 1920
// reference canvas (the canvas scales by the smaller of width / 1080 and height / 1920), and of
// the launch point (as the camera fits the board to a phone's screen). `inset` is the safe
// area's ({ top, right, bottom, left }): the canvas fills the rest.
export function layout(viewport, inset = { top: 0, right: 0, bottom: 0, left: 0 }) {
  const w = viewport.width - inset.left - inset.right;
  const h = viewport.height - inset.top - inset.bottom;
  const s = Math.min(w / 1080, h / 1920);
  const x = (v) => inset.left + v, y = (v) => inset.top + v;
  return {
    pause: { x: x(w - 115 * s), y: y(125 * s) },
    hurry: { x: x(w - 170 * s), y: y(h - 248 * s) },
    recall: { x: x(170 * s), y: y(h - 248 * s) },
    launch: { x: x(w / 2), y: y(h * 0.727) },
  };
}

export async function tap(page, p) {
  await page.touchscreen.tap(p.x, p.y);
}

// A press on the board dragged to a point `degrees` above the horizontal (to the right) of the
// launch point, then released: the aim is the direction from the launch point to the pointer.
export async function shoot(page, viewport, degrees, inset = undefined) {
  const l = layout(viewport, inset);
  const r = Math.min(viewport.width * 0.4, 150);
  const a = (degrees * Math.PI) / 180;
  const to = { x: l.launch.x + r * Math.cos(a), y: l.launch.y - r * Math.sin(a) };
  const from = { x: l.launch.x, y: l.launch.y - r };
  await page.touchscreen.touchStart(from.x, from.y);
  for (let k = 1; k <= 5; ++k) {
    await page.touchscreen.touchMove(from.x + (to.x - from.x) * k / 5,
      from.y + (to.y - from.y) * k / 5);
    await sleep(50);
  }
  await page.touchscreen.touchEnd();
}

// When the page last copied the stored settings to the browser's storage (ms), or 0.
export async function storedAt(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('/userdata');
    open.onerror = () => resolve(0);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) return resolve(0);
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA')
        .get('/userdata/brickball/settings.db');
      get.onsuccess = () => resolve(get.result ? get.result.timestamp.getTime() : 0);
      get.onerror = () => resolve(0);
    };
  }));
}

// Ends the game in the page as a long game ends, with a new best score `score`: its last points
// are scored (and committed by the settings store at the end of a frame, as every hit's are),
// and a moment later a brick passes the bottom line and the game-over panel keeps the best
// score (web/page_probe.cpp). Returns the page's state read in the task of the game over. With
// `reloadAfter`, the page reloads that many ms after the game over (0: in that same task).
export async function endGame(page, score, reloadAfter = null) {
  const s = await page.evaluate((score, reloadAfter) => new Promise((resolve, reject) => {
    const run = (name, ...a) => Module.ccall(name, 'number', a.map(() => 'number'), a);
    if (!run('bb_probe_set_score', score)) return reject(new Error('the board is busy'));
    setTimeout(() => {
      if (!run('bb_probe_end_game')) return reject(new Error('the game did not end'));
      const state = JSON.parse(Module.ccall('bb_page_state', 'string', [], []));
      if (reloadAfter === 0) location.reload();
      else if (reloadAfter !== null) setTimeout(() => location.reload(), reloadAfter);
      resolve(state);
    }, 150);
  }), score, reloadAfter);
  assert.equal(s.over, true, `no game over: ${JSON.stringify(s)}`);
  assert.equal(s.best, score, `the panel does not show the new best: ${JSON.stringify(s)}`);
  return s;
}

// Added to a page before it loads (page.evaluateOnNewDocument): records in window.bbFirstFrame
// when the page showed the game's first frame, in ms from the start of the navigation. The page
// publishes the game's state (#bb-state) once the game's main function has returned, which has
// asked the browser for its first frame; a frame callback asked for after that runs right after
// the game's first one, in the same frame.
export function recordFirstFrame() {
  window.bbFirstFrame = null;
  document.addEventListener('DOMContentLoaded', () => {
    const out = document.getElementById('bb-state');
    if (!out) return;
    const seen = new MutationObserver(() => {
      if (!out.textContent) return;
      seen.disconnect();
      requestAnimationFrame(() => { window.bbFirstFrame = performance.now(); });
    });
    seen.observe(out, { childList: true, characterData: true, subtree: true });
  });
}

// The first frame's time (ms from the navigation's start) of a page that recordFirstFrame
// watches.
export async function firstFrame(page, ms = 120000) {
  await page.waitForFunction(() => window.bbFirstFrame !== null, { timeout: ms, polling: 50 });
  return page.evaluate(() => window.bbFirstFrame);
}
