// The page as an installed app (web/sw.js, web/manifest.webmanifest, web/offline.py): its
// manifest makes it installable, with the icons tools/icon draws; after one visit the game
// starts with the network off (the server stopped, the browser offline: a reload, a shot fires,
// the best score is there); a repeat visit takes every file from the kept copy; the service
// worker copies the first visit's files without downloading them again; and a new version on
// the server waits, installed, while a page of the old one runs, takes over at the next start
// when no other page of the game is open (the old version's caches dropped), and an install
// that meets a file of yet another version fails whole, so a page never runs a mix of versions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, unlinkSync, existsSync,
} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  setup, base, browser, launch, serve, site, root, phone, shots, state, waitFor, open, sleep, shoot,
  endGame, recordFirstFrame, firstFrame,
} from './support.mjs';

setup();

const listOf = (dir) => JSON.parse(readFileSync(path.join(dir, 'offline.json'), 'utf8'));

// Waits until the page's service worker is active and returns the names of the game's caches
// and the paths that the newest one holds.
async function offlineReady(page, ms = 60000) {
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active && reg.active.state === 'activated');
  }, { timeout: ms, polling: 200 });
  return cached(page);
}

async function cached(page) {
  return page.evaluate(async () => {
    const names = (await caches.keys()).filter((k) => k.startsWith('brickball-'));
    const reg = await navigator.serviceWorker.getRegistration();
    const paths = {};
    for (const name of names) {
      const cache = await caches.open(name);
      paths[name] = (await cache.keys()).map((r) => new URL(r.url).pathname.slice(1)).sort();
    }
    return { names: names.sort(), paths, waiting: !!(reg && reg.waiting),
      installing: !!(reg && reg.installing) };
  });
}

// The PNG's width and height, from its header.
function pngSize(file) {
  const b = readFileSync(file);
  assert.equal(b.toString('latin1', 1, 4), 'PNG', `${file} is no PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

test('the manifest makes the page installable, with the icons of the game\'s icon drawer',
  async () => {
    const manifest = JSON.parse(readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'Brickball');
    assert.equal(manifest.short_name, 'Brickball');
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.orientation, 'portrait');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
    const sizes = manifest.icons.map((icon) => {
      const [w, h] = pngSize(path.join(site, icon.src));
      assert.equal(icon.sizes, `${w}x${h}`);
      return w;
    });
    assert.deepEqual(sizes.sort((a, b) => a - b), [192, 512]);
    // A browser of its own, with a profile on disk: a private one installs nothing.
    const own = await launch();
    try {
      const page = await own.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.setViewport(phone);
      await page.goto(base);
      await waitFor(page, 'the game to start', (s) => s !== null, 60000);
      await offlineReady(page);
      const cdp = await page.createCDPSession();
      const parsed = await cdp.send('Page.getAppManifest');
      assert.deepEqual(parsed.errors, []);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      assert.deepEqual(errors, []);
    } finally {
      await own.close();
    }
  });

test('after one visit the game starts with the network off: a shot fires, the best score is there',
  async () => {
    const server = await serve(site);
    const context = await browser.createBrowserContext();
    const { page, errors } = await open(phone, '', context, server.base);
    await endGame(page, 1039);
    const kept = await offlineReady(page);
    const version = listOf(site).version;
    assert.deepEqual(kept.names, [`brickball-${version}`]);
    assert.deepEqual(kept.paths[`brickball-${version}`],
      listOf(site).files.map((f) => f.path).sort());
    // The network off: no server, and the browser offline.
    await server.stop();
    await page.setOfflineMode(true);
    await page.evaluateOnNewDocument(recordFirstFrame);
    await page.reload();
    const again = await waitFor(page, 'the game to start offline', (s) => s !== null, 60000);
    const ms = await firstFrame(page);
    console.log(`web figures: offline start (after one visit, no server, browser offline): ` +
      `first frame after ${(ms / 1000).toFixed(2)} s`);
    assert.equal(again.best, 1039);
    await sleep(500);
    await shoot(page, phone, 90);
    await waitFor(page, 'the shot to fly offline', (s) => s.inFlight, 10000);
    await page.screenshot({ path: path.join(shots, 'offline-390x844-EN.png') });
    assert.deepEqual(errors, []);
    await context.close();
  });

// The time is printed with its goal (at most 1 s locally); build/web/figures.txt has it over
// several rounds (figures.test.mjs).
test('a repeat visit starts from the kept files', async () => {
  const context = await browser.createBrowserContext();
  const first = await open(phone, '', context);
  await offlineReady(first.page);
  await first.page.close();
  const page = await context.newPage();
  await page.setViewport(phone);
  await page.evaluateOnNewDocument(recordFirstFrame);
  await page.goto(new URL('./', first.page.url()).href);
  const fromNetwork = [];
  page.on('response', (r) => { if (!r.fromServiceWorker()) fromNetwork.push(r.url()); });
  const ms = await firstFrame(page);
  console.log(`web figures: repeat visit (local): first frame after ${(ms / 1000).toFixed(2)} s ` +
    '(goal: at most 1 s)');
  assert.deepEqual(fromNetwork, []);
  assert.equal((await state(page)).score, 0);
  await context.close();
});

test('the service worker copies the first visit\'s files without downloading them again',
  async () => {
    // A browser of its own, with a profile on disk as a player's (its HTTP cache keeps large
    // files, which the memory cache of a private context does not).
    const dir = mkdtempSync(path.join(os.tmpdir(), 'bb-serve-log-'));
    const log = path.join(dir, 'answers.log');
    const server = await serve(site, log);
    const own = await launch();
    try {
      const page = await own.newPage();
      await page.setViewport(phone);
      await page.goto(server.base);
      await waitFor(page, 'the game to start', (s) => s !== null, 60000);
      await offlineReady(page);
      const answers = readFileSync(log, 'utf8').trim().split('\n').map((line) => {
        const [, status, bytes, url] = line.split(' ');
        return { status: Number(status), bytes: Number(bytes), path: url.replace(/^\//, '') };
      });
      let sent = 0;
      for (const file of listOf(site).files) {
        const full = answers.filter((a) => a.path === file.path && a.status === 200);
        assert.ok(full.length <= 1, `${file.path} was sent ${full.length} times`);
        sent += full.reduce((n, a) => n + a.bytes, 0);
      }
      console.log(`web figures: first visit in all, the service worker's copy included: ` +
        `${(sent / 1e6).toFixed(2)} MB sent by the server in ${answers.length} answers`);
    } finally {
      await own.close();
      await server.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });

// A new build of the copy in `dir`: each of `files` gets a line that marks it as version `mark`
// (index.js sets window.bbVersionMark), its precompressed copies go, and the offline list is
// written again unless `relist` is false.
function newVersion(dir, mark, files, relist = true) {
  for (const f of files) {
    appendFileSync(path.join(dir, f), `\nwindow.bbVersionMark = ${mark};\n`);
    for (const suffix of ['.br', '.gz']) {
      if (existsSync(path.join(dir, f + suffix))) unlinkSync(path.join(dir, f + suffix));
    }
  }
  if (relist) execFileSync('python3', [path.join(root, 'web/offline.py'), dir]);
}

// The version mark a page runs (0: the first build), and the one of a file it fetches now.
const markOf = (page) => page.evaluate(() => window.bbVersionMark || 0);
const fetchedMark = (page, file) => page.evaluate(async (file) => {
  const marks = [...(await (await fetch(file)).text()).matchAll(/bbVersionMark = (\d+)/g)];
  return marks.length ? Number(marks[marks.length - 1][1]) : 0;
}, file);
// Asks the browser to look for a new version of the service worker now.
const checkForUpdate = (page) => page.evaluate(() => navigator.serviceWorker.getRegistration()
  .then((r) => r.update()).then(() => true, () => false));

async function until(what, check, ms = 30000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    assert.ok(Date.now() < end, `timed out waiting for ${what}`);
    await sleep(200);
  }
}

test('a new version waits while the old one runs, takes over at the next start, and the old ' +
  'caches go; an install that meets another version\'s file fails whole', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'bb-site-'));
  cpSync(site, dir, { recursive: true });
  const server = await serve(dir);
  const context = await browser.createBrowserContext();
  try {
    const a = await open(phone, '', context, server.base);
    await offlineReady(a.page);
    // The first visit's page came from the network; from its reload on, the worker serves it.
    await a.page.reload();
    await waitFor(a.page, 'the game to start again', (s) => s !== null, 60000);
    assert.ok(await a.page.evaluate(() => !!navigator.serviceWorker.controller));
    const v1 = listOf(dir).version;

    // The server gets a version whose list names files that it no longer has (another build
    // replaced one since): the install fails, the first version stays, alone.
    newVersion(dir, 2, ['index.js', 'brickball-data.js']);
    newVersion(dir, 3, ['brickball-data.js'], false);
    await checkForUpdate(a.page);
    await sleep(500);
    await until('the failed install to end', async () => {
      const c = await cached(a.page);
      return !c.installing && !c.waiting;
    });
    assert.deepEqual((await cached(a.page)).names, [`brickball-${v1}`]);

    // A whole new version: it installs beside the first and waits while pages of the first run.
    execFileSync('python3', [path.join(root, 'web/offline.py'), dir]);
    const v3 = listOf(dir).version;
    await checkForUpdate(a.page);
    await until('the new version to wait', async () => (await cached(a.page)).waiting);
    assert.deepEqual((await cached(a.page)).names, [`brickball-${v1}`, `brickball-${v3}`].sort());
    assert.equal(await markOf(a.page), 0);
    assert.equal(await fetchedMark(a.page, 'brickball-data.js'), 0);

    // A second page starts while the first runs: it stays with the first version.
    const b = await open(phone, '', context, server.base);
    await sleep(3500);
    assert.equal(await markOf(b.page), 0);
    assert.equal(await fetchedMark(b.page, 'index.js'), 0);
    assert.equal(await fetchedMark(b.page, 'brickball-data.js'), 0);

    // With the first page closed, the next start is the new version's, whole, and the first
    // version's cache is gone.
    await a.page.close();
    await b.page.reload();
    await until('the new version to take over', async () => {
      try {
        return (await markOf(b.page)) === 3 && (await state(b.page)) !== null;
      } catch {
        return false;  // the page reloads meanwhile
      }
    }, 60000);
    assert.equal(await fetchedMark(b.page, 'index.js'), 2);
    assert.equal(await fetchedMark(b.page, 'brickball-data.js'), 3);
    assert.deepEqual((await cached(b.page)).names, [`brickball-${v3}`]);
    assert.deepEqual(b.errors, []);
    assert.deepEqual(a.errors, []);
  } finally {
    await context.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
