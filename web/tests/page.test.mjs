// The web build in headless Chromium at a phone's viewport with touch: the page loads the game,
// a drag and release fires a shot (the score changes), a tap opens the pause panel, the >>
// button hurries a shot and the recall button calls it back, the best score survives a reload,
// a new best score is in the browser's storage from the moment the game-over panel opens (a
// reload or a closed tab at any moment after keeps it, and a store kept in IndexedDB alone, as
// earlier builds of the page kept it, is read), the log reaches the console at its own level
// (info lines only with ?verbose), the first start downloads only what the first frame and the
// first shot need while the music follows after the first frame and then plays, the loading bar
// counts every byte the first start waits for, screenshots of the page in both languages at two
// phone sizes are saved to build/web/screenshots, the desktop's recorded games check in the page
// to every checksum, and a game played by touch is kept across a reload and replays on the
// desktop (the file is left in build/web/replays). The first start's transfer and the work of a
// frame are printed.
//
// Run by scripts/test (or `npm test` here after `npm ci`) once scripts/web has built
// build/web/site (support.mjs starts the server and the browser).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync,
  writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  setup, base, browser, phone, root, shots, site, state, waitFor, open, sleep, layout, tap,
  shoot, storedAt, endGame,
} from './support.mjs';

setup();

// The games recorded by touch in the page, for the desktop builds to replay (scripts/test).
const recorded = path.join(root, 'build/web/replays');
// The desktop game that checks them here too, when it is built.
const desktop = process.env.BB_DESKTOP_GAME || path.join(root, 'build/default/game/brickball');

test('the page loads the game into a full-screen canvas, with no error', async () => {
  const { context, page, errors } = await open();
  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { w: r.width, h: r.height, pw: c.width, ph: c.height,
      touch: getComputedStyle(c).touchAction };
  });
  assert.deepEqual([box.w, box.h], [phone.width, phone.height]);
  assert.deepEqual([box.pw, box.ph], [phone.width * 2, phone.height * 2]);
  assert.equal(box.touch, 'none');
  assert.equal(await page.$eval('#loading', (e) => e.hidden), true);
  const s = await state(page);
  assert.equal(s.score, 0);
  assert.equal(s.paused, false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a drag and release fires a shot that scores; >> hurries it and the recall button ends it',
  async () => {
    const { context, page, errors } = await open();
    await new Promise((r) => setTimeout(r, 500));
    const l = layout(phone);
    // Shallow shots zigzag between the walls for seconds: long enough for >> to apply (from
    // three seconds in) and then, once every ball is out, for the recall button.
    let hurried = false, recalled = false;
    for (const degrees of [15, 10, 15, 10]) {
      await shoot(page, phone, degrees);
      await waitFor(page, 'the shot to fly', (s) => s.inFlight, 10000);
      let s = await waitFor(page, 'the shot to end or to take >>', (t) => t.canHurry || !t.inFlight,
        20000);
      if (!s.canHurry) continue;
      await tap(page, l.hurry);
      s = await waitFor(page, 'the shot to run faster', (t) => t.speed > 1 || !t.inFlight, 5000);
      hurried ||= s.speed > 1;
      s = await waitFor(page, 'the shot to end or to take recall',
        (t) => t.canRecall || !t.inFlight, 20000);
      if (s.canRecall) {
        await tap(page, l.recall);
        await waitFor(page, 'the recalled shot to end', (t) => !t.inFlight, 10000);
        recalled = true;
      }
      await waitFor(page, 'the shot to end', (t) => !t.inFlight, 30000);
      if (hurried && recalled) break;
    }
    assert.ok(hurried, 'no shot was hurried by a tap on >>');
    assert.ok(recalled, 'no shot was called back by a tap on the recall button');
    // Every hit of a brick scores. The board is random, so a shot straight up can miss round
    // after round: the shots fan out until one has hit.
    for (const degrees of [90, 60, 120, 75, 105, 45, 135, 30, 150]) {
      if ((await state(page)).score > 0) break;
      await shoot(page, phone, degrees);
      await waitFor(page, 'the shot to end', (t) => !t.inFlight, 30000);
    }
    assert.ok((await state(page)).score > 0, 'no shot scored');
    assert.deepEqual(errors, []);
    await context.close();
  });

test('a tap on the pause button opens the pause panel', async () => {
  const { context, page, errors } = await open();
  await new Promise((r) => setTimeout(r, 500));
  await tap(page, layout(phone).pause);
  await waitFor(page, 'the pause panel', (s) => s.paused, 5000);
  await new Promise((r) => setTimeout(r, 700));  // the panel's fade-in
  await page.screenshot({ path: path.join(shots, 'pause-390x844-EN.png') });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the best score survives a reload of the page', async () => {
  const { context, page, errors } = await open();
  const storedAtStart = await storedAt(page);
  // Straight-up shots, hurried when they may be, until a brick passes the bottom line.
  const end = Date.now() + 240000;
  let s = await state(page);
  while (!s.over) {
    assert.ok(Date.now() < end, `no game over in time; last state ${JSON.stringify(s)}`);
    if (!s.inFlight && !s.paused) {
      await shoot(page, phone, 90);
      await new Promise((r) => setTimeout(r, 300));
    } else if (s.canHurry) {
      await tap(page, layout(phone).hurry);
    }
    await new Promise((r) => setTimeout(r, 250));
    s = await state(page);
  }
  const best = (await waitFor(page, 'the best score', (t) => t.best > 0, 5000)).best;
  // The commit reaches the browser's storage while the page stays open (not only when it hides).
  const end2 = Date.now() + 5000;
  while (await storedAt(page) <= storedAtStart) {
    assert.ok(Date.now() < end2, 'the settings were not copied to the browser\'s storage');
    await new Promise((r) => setTimeout(r, 100));
  }
  await page.screenshot({ path: path.join(shots, 'gameover-390x844-EN.png') });
  await page.reload();
  const again = await waitFor(page, 'the game to start again', (t) => t !== null, 60000);
  assert.equal(again.best, best);
  assert.equal(again.score, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

// A reload at any moment after a game over with a new best score, or a tab closed right after
// it and a new one opened on the same profile, shows the best score again: the browser's
// storage holds it before the game-over panel shows it.
for (const leave of [
  { reloadAfter: 0 }, { reloadAfter: 50 }, { reloadAfter: 200 }, { reloadAfter: 1000 },
  { reloadAfter: 3000 }, { close: true },
]) {
  const how = leave.close ? 'the tab closed right after'
    : `a reload ${leave.reloadAfter} ms after`;
  test(`${how} a game over with a new best score keeps the best score`, async () => {
    const { context, page, errors } = await open();
    let again;
    if (leave.close) {
      await endGame(page, 1039);
      await page.close();
      const next = await open(phone, '', context);
      again = await state(next.page);
      assert.deepEqual(next.errors, []);
    } else {
      const reloaded = page.waitForNavigation({ waitUntil: 'load', timeout: 60000 });
      await endGame(page, 1039, leave.reloadAfter);
      await reloaded;
      again = await waitFor(page, 'the game to start again', (t) => t !== null, 60000);
    }
    assert.equal(again.best, 1039);
    assert.equal(again.over, false);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// Writes a file into the page's IndexedDB store, as the page's file system keeps it there (all
// that earlier builds of the page kept), from a document of the page's origin that does not run
// the game.
async function keepInIndexedDB(context, file, text) {
  const page = await context.newPage();
  await page.goto(base + 'style.css');
  await page.evaluate((file, text) => new Promise((resolve, reject) => {
    const req = indexedDB.open('/userdata', 21);
    req.onupgradeneeded = () => req.result.createObjectStore('FILE_DATA')
      .createIndex('timestamp', 'timestamp', { unique: false });
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const tx = req.result.transaction('FILE_DATA', 'readwrite');
      const files = tx.objectStore('FILE_DATA');
      const timestamp = new Date();
      files.put({ timestamp, mode: 0o40777 }, file.slice(0, file.lastIndexOf('/')));
      files.put({ timestamp, mode: 0o100666, contents: new TextEncoder().encode(text) }, file);
      tx.oncomplete = () => { req.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }), file, text);
  await page.close();
}

test('a best score that only IndexedDB holds, as earlier builds of the page kept it, is read',
  async () => {
    const { context, page, errors } = await open();
    const storedAtStart = await storedAt(page);
    await endGame(page, 1039);
    const end = Date.now() + 5000;
    while (await storedAt(page) <= storedAtStart) {
      assert.ok(Date.now() < end, 'the settings were not copied to IndexedDB');
      await sleep(100);
    }
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    const again = await waitFor(page, 'the game to start again', (t) => t !== null, 60000);
    assert.equal(again.best, 1039);
    assert.deepEqual(errors, []);
    await context.close();
  });

// The game's log in the console: info lines (one per collision of a ball) at the info level and
// only with ?verbose in the page's address; warnings as warnings.
for (const query of ['', '?verbose']) {
  test(`a shot's info lines reach the console ${query ? 'as info with ?verbose' : 'only with ' +
    '?verbose'}`, async () => {
    const { context, page, errors, messages } = await open(phone, query);
    await sleep(500);
    messages.length = 0;
    await shoot(page, phone, 90);
    await waitFor(page, 'the shot to fly', (s) => s.inFlight, 10000);
    await waitFor(page, 'the shot to end', (s) => !s.inFlight, 30000);
    const hits = messages.filter((m) => m.text.includes('OnCollisionEnter2D'));
    if (query) {
      assert.ok(hits.length > 0, 'no collision was logged');
      assert.deepEqual([...new Set(hits.map((m) => m.type))], ['info']);
    } else {
      assert.deepEqual(hits, []);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('a warning of the game reaches the console as a warning', async () => {
  const context = await browser.createBrowserContext();
  await keepInIndexedDB(context, '/userdata/brickball/settings.db', 'not a settings database');
  const { page, errors, messages } = await open(phone, '', context);
  const damaged = messages.filter((m) => m.text.includes('settings.db is damaged'));
  assert.deepEqual(damaged.map((m) => m.type), ['warn']);
  assert.equal((await state(page)).best, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

// What the page's loading bar counts: the files the first start waits for, with their sizes.
const firstFiles = ['brickball-data.js', 'brickball.js', 'brickball.wasm', 'brickball.data'];
const sizeOf = (f) => statSync(path.join(site, f)).size;

test('the first start waits for the program, scenes, font and effects; the music follows after ' +
  'the first frame and plays', async () => {
  const { context, page, errors } = await open();
  const s = await waitFor(page, 'the music to play', (t) => t.music === 'playing', 30000);
  assert.equal(s.paused, false);
  const entries = await page.evaluate(() => performance.getEntriesByType('resource').map((e) =>
    ({ name: new URL(e.name).pathname.slice(1), start: e.startTime, end: e.responseEnd,
      transfer: e.transferSize, body: e.decodedBodySize })));
  const music = entries.filter((e) => e.name.startsWith('music/'));
  const expected = readdirSync(path.join(site, 'music')).map((f) => 'music/' + f).sort();
  assert.deepEqual(music.map((e) => e.name).sort(), expected);
  const first = entries.filter((e) => firstFiles.includes(e.name));
  assert.deepEqual(first.map((e) => e.name).sort(), [...firstFiles].sort());
  const firstDone = Math.max(...first.map((e) => e.end));
  for (const m of music) assert.ok(m.start >= firstDone, `${m.name} was fetched before the first frame`);
  // No music in the data package: the first start is the program, the page and a small package.
  assert.ok(sizeOf('brickball.data') < 1024 * 1024, `brickball.data is ${sizeOf('brickball.data')} bytes`);
  const sum = (list) => list.reduce((n, e) => n + e.transfer, 0);
  const pageFiles = entries.filter((e) => !e.name.startsWith('music/'));
  console.log(`first start: ${sum(pageFiles)} bytes transferred (page files ${pageFiles.length}, ` +
    `program ${sum(first.filter((e) => e.name === 'brickball.wasm'))}); music after the first ` +
    `frame: ${sum(music)} bytes`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the loading bar counts every byte the first start waits for, the program included',
  async () => {
    const { context, page, errors } = await open();
    const bar = await page.$eval('#loading', (e) => ({ done: Number(e.dataset.done),
      total: Number(e.dataset.total) }));
    const total = firstFiles.reduce((n, f) => n + sizeOf(f), 0);
    assert.equal(bar.total, total);
    assert.equal(bar.done, total);
    assert.deepEqual(errors, []);
    await context.close();
  });

// The work of a frame (the engine's step and drawing, between the browser's frames) while shots
// fly: printed as the median and the 90th percentile, for comparing builds of the program.
test('the work of a frame during shots', async () => {
  const { context, page, errors } = await open();
  await page.evaluate(() => {
    window.bbFrames = [];
    let t0 = 0;
    Module.preMainLoop = () => { t0 = performance.now(); };
    Module.postMainLoop = () => { window.bbFrames.push(performance.now() - t0); };
  });
  for (const degrees of [80, 100, 60]) {
    await shoot(page, phone, degrees);
    await waitFor(page, 'the shot to end', (t) => !t.inFlight, 30000);
  }
  const frames = (await page.evaluate(() => window.bbFrames)).sort((a, b) => a - b);
  assert.ok(frames.length > 60, `only ${frames.length} frames`);
  const at = (q) => frames[Math.floor(q * (frames.length - 1))].toFixed(2);
  const mean = (frames.reduce((a, b) => a + b, 0) / frames.length).toFixed(3);
  console.log(`frame work over ${frames.length} frames: mean ${mean} ms, min ${at(0)} ms, ` +
    `median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${at(1)} ms`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('screenshots at two phone sizes in both languages', async () => {
  for (const size of [[390, 844], [412, 915]]) {
    for (const lang of ['EN', 'SC']) {
      const viewport = { ...phone, width: size[0], height: size[1] };
      const { context, page, errors } = await open(viewport, `?lang=${lang}`);
      await new Promise((r) => setTimeout(r, 1500));
      await page.screenshot({ path: path.join(shots, `game-${size[0]}x${size[1]}-${lang}.png`) });
      assert.deepEqual(errors, []);
      await context.close();
    }
  }
});

// What a replay file holds for its check (docs/replay.md): the seed, the kind, the number of
// shots and the board's checksum after each, as the 16 hex digits the game prints.
function decodeReplay(bytes) {
  let p = 0;
  const u32 = () => { const v = bytes.readUInt32LE(p); p += 4; return v; };
  const varint = () => {
    let v = 0n, shift = 0n, b;
    do { b = bytes[p++]; v |= BigInt(b & 0x7f) << shift; shift += 7n; } while (b & 0x80);
    return v;
  };
  assert.equal(bytes.subarray(0, 4).toString('latin1'), 'BBRP');
  p = 10;
  p += 1 + bytes[p];  // the game version
  p += 8;             // the data fingerprint
  const kind = bytes[p++];
  if (kind === 1) p += 4;
  const seed = u32();
  p += 1;             // flags
  const count = Number(varint());
  let shotCount = 0;
  const checksums = [];
  for (let i = 0; i < count; ++i) {
    const k = Number(varint() & 7n);
    if (k === 0) { p += 8; ++shotCount; }
    if (k === 7) {
      const shot = Number(varint());
      checksums[shot] = bytes.readBigUInt64LE(p).toString(16).padStart(16, '0');
      p += 8;
    }
  }
  return { seed, kind, shotCount, checksums };
}

// Checks the replay `bytes` in a page (?replay&check, as --headless --replay does): its printed
// lines, once the game's line (or the error that stopped it) has come.
async function checkInPage(bytes) {
  const { context, page, errors, messages } =
    await open(phone, '?replay=check.bbr&check', null, null, { '/check.bbr': bytes });
  const end = Date.now() + 120000;
  const lines = () => messages.map((m) => m.text);
  while (!lines().some((t) => /^game 1 seed /.test(t) || /^brickball: /.test(t))) {
    assert.ok(Date.now() < end, `no result of the check: ${lines().slice(-5).join(' | ')}`);
    await sleep(100);
  }
  const out = lines().filter((t) => /^(shot \d+: |game 1 seed |brickball: )/.test(t));
  assert.deepEqual(errors, []);
  await context.close();
  return out;
}

// The desktop game's check of the replay file `file`: its status and printed lines.
function checkOnDesktop(file) {
  const user = mkdtempSync(path.join(os.tmpdir(), 'bb-web-check-'));
  const r = spawnSync(desktop, ['--headless', '--replay', file],
    { env: { ...process.env, XDG_DATA_HOME: user }, encoding: 'utf8' });
  rmSync(user, { recursive: true, force: true });
  return { status: r.status, lines: `${r.stdout}${r.stderr}`.split('\n').filter((l) => l) };
}

test('each recorded game of the desktop corpus plays in the page to every checksum recorded',
  async () => {
    const corpus = path.join(root, 'tests/data/replays');
    for (const name of readdirSync(corpus).filter((n) => n.endsWith('.bbr')).sort()) {
      const bytes = readFileSync(path.join(corpus, name));
      const recordedGame = decodeReplay(bytes);
      const lines = await checkInPage(bytes);
      const sums = lines.map((l) => /^shot (\d+): board checksum ([0-9a-f]{16})$/.exec(l))
        .filter((m) => m);
      assert.deepEqual(sums.map((m) => Number(m[1])),
        recordedGame.checksums.map((_, i) => i + 1), `${name}: a line for every shot`);
      assert.deepEqual(sums.map((m) => m[2]), recordedGame.checksums,
        `${name}: every shot's checksum as the desktop recorded it`);
      assert.match(lines.at(-1), new RegExp(`^game 1 seed ${recordedGame.seed}: .*game over$`),
        name);
      if (existsSync(desktop)) {
        const d = checkOnDesktop(path.join(corpus, name));
        assert.equal(d.status, 0, d.lines.join('\n'));
        assert.deepEqual(lines, d.lines, `${name}: the page prints what the desktop prints`);
      }
    }
  });

// A game played by touch in the page is kept in replays/ of the page's storage (the game's file
// and the best game, copied at once as the settings are), both are there again after a reload,
// and the game replays identically in the page and in the desktop build, whose scripts/test run
// checks the file left in build/web/replays in every build.
test('a game played by touch is kept in replays/ across a reload and replays on the desktop',
  async () => {
    const { context, page, errors, messages } = await open();
    const l = layout(phone);
    await sleep(500);
    // The pause panel once (its pause and Resume are recorded too): Resume sits left of the
    // middle in the panel's button rows.
    await tap(page, l.pause);
    await waitFor(page, 'the pause panel', (s) => s.paused, 5000);
    await sleep(700);
    const s0 = Math.min(phone.width / 1080, phone.height / 1920);
    await tap(page, { x: phone.width / 2 - 165 * s0, y: phone.height / 2 + 330 * s0 });
    await waitFor(page, 'the pause panel to close', (s) => !s.paused, 5000);
    // Aimed shots fanning out, hurried when they may be, until a brick passes the bottom line.
    const angles = [90, 70, 110, 80, 100, 60, 120];
    const end = Date.now() + 240000;
    let s = await state(page), fired = 0;
    while (!s.over) {
      assert.ok(Date.now() < end, `no game over in time; last state ${JSON.stringify(s)}`);
      if (!s.inFlight && !s.paused) {
        await shoot(page, phone, angles[fired++ % angles.length]);
        await sleep(300);
      } else if (s.canHurry) {
        await tap(page, l.hurry);
      }
      await sleep(250);
      s = await state(page);
    }
    const folder = '/userdata/brickball/replays';
    const read = () => page.evaluate((folder) => {
      const out = {};
      for (const name of FS.readdir(folder)) {
        if (name.endsWith('.bbr')) out[name] = Array.from(FS.readFile(`${folder}/${name}`));
      }
      return out;
    }, folder);
    assert.deepEqual(messages.filter((m) => /replays|games are not kept/.test(m.text)), [],
      'the games are kept without a warning');
    const kept = await read();
    assert.deepEqual(Object.keys(kept).sort(), ['best.bbr', 'game-000001.bbr']);
    const bytes = Buffer.from(kept['game-000001.bbr']);
    const game = decodeReplay(bytes);
    assert.ok(game.shotCount >= 1, 'no shot recorded');
    assert.equal(game.checksums.length, game.shotCount, 'a checksum after every shot');
    mkdirSync(recorded, { recursive: true });
    const file = path.join(recorded, 'touch-1.bbr');
    writeFileSync(file, bytes);

    // At once after the game over: the storage holds both files already.
    const reloaded = page.waitForNavigation({ waitUntil: 'load', timeout: 60000 });
    await page.evaluate(() => location.reload());
    await reloaded;
    await waitFor(page, 'the game to start again', (t) => t !== null, 60000);
    const again = await read();
    assert.deepEqual(Object.keys(again).sort(), Object.keys(kept).sort());
    for (const name of Object.keys(kept)) assert.deepEqual(again[name], kept[name], name);
    assert.deepEqual(errors, []);
    await context.close();

    const lines = await checkInPage(bytes);
    assert.match(lines.at(-1), /^game 1 seed \d+: .*game over$/, lines.join('\n'));
    if (existsSync(desktop)) {
      const d = checkOnDesktop(file);
      assert.equal(d.status, 0, d.lines.join('\n'));
      assert.deepEqual(d.lines, lines, 'the desktop replays it as the page does');
    }
  });
