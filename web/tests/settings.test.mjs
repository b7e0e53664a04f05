// The settings panel of the web build in headless Chromium at a phone's viewport with touch:
// reduced motion starts on where the system asks for it (`prefers-reduced-motion`) and nothing
// is stored, the player's own choice wins over it, every choice made on the panel (taps on its
// rows, as a player makes them) is stored and read back after a reload of the page, and
// screenshots of the panel in both languages at two phone sizes are saved to
// build/web/screenshots.
//
// Run by scripts/test (or `npm test` here after `npm ci`) once scripts/web has built
// build/web/site (support.mjs starts the server and the browser).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { setup, base, browser, phone, shots, sleep, waitFor } from './support.mjs';

setup();

// The player's choices (web/web_settings.cpp).
async function settings(page) {
  return JSON.parse(await page.evaluate(() => Module.ccall('bb_settings_state', 'string', [], [])));
}

// A page of the game once it runs; `reduce` has the browser ask for reduced motion.
async function open({ viewport = phone, query = '', reduce = false, context = null } = {}) {
  context ??= await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.emulateMediaFeatures([
    { name: 'prefers-reduced-motion', value: reduce ? 'reduce' : 'no-preference' }]);
  await page.setViewport(viewport);
  await page.goto(base + query);
  await waitFor(page, 'the game to start', (s) => s !== null, 60000);
  await sleep(500);
  return { context, page, errors };
}

// A point of the interface on the page, in CSS pixels: (x, y) in units of the 1080-wide
// reference canvas from its centre, y upwards (the canvas scales by the smaller of width / 1080
// and height / 1920 and is centred).
function at(viewport, x, y) {
  const s = Math.min(viewport.width / 1080, viewport.height / 1920);
  return { x: viewport.width / 2 + x * s, y: viewport.height / 2 - y * s };
}
// What the panels hold, as scenes/game.json lays them out: the settings window stands 57 units
// above the centre, its rows 155 units apart.
const rowY = { music: 670, effects: 515, aimGuide: 360, aimMode: 205, autoHurry: 50,
  reducedMotion: -105, colourSafe: -260, language: -415, vibration: -570 };
function option(viewport, row, index) {
  return at(viewport, [112, 362][index], 57 + rowY[row]);
}
const volumeDown = (viewport, row) => at(viewport, 70, 57 + rowY[row]);

async function tap(page, p) {
  await page.touchscreen.tap(p.x, p.y);
  await sleep(150);
}

async function openSettings(page, viewport) {
  const s = Math.min(viewport.width / 1080, viewport.height / 1920);
  await tap(page, { x: viewport.width - 115 * s, y: 125 * s });
  await waitFor(page, 'the pause panel', (t) => t.paused, 5000);
  await sleep(700);  // the pause panel's fade-in
  await tap(page, at(viewport, 330, 545));
}
const back = (page, viewport) => tap(page, at(viewport, 0, 57 - 740));

test('reduced motion starts on where the system asks for it, until the player chooses', async () => {
  const asked = await open({ reduce: true });
  let s = await settings(asked.page);
  assert.equal(s.reducedMotion, true, 'prefers-reduced-motion: reduce, nothing stored');
  assert.equal(s.reducedMotionStored, false);
  await openSettings(asked.page, phone);
  await tap(asked.page, option(phone, 'reducedMotion', 0));
  await back(asked.page, phone);
  s = await settings(asked.page);
  assert.equal(s.reducedMotion, false, 'the player\'s Off wins over the system');
  assert.equal(s.reducedMotionStored, true);
  await asked.page.reload();
  await waitFor(asked.page, 'the game to start again', (t) => t !== null, 60000);
  assert.equal((await settings(asked.page)).reducedMotion, false, 'kept across the reload');
  assert.deepEqual(asked.errors, []);
  await asked.context.close();

  const notAsked = await open();
  assert.equal((await settings(notAsked.page)).reducedMotion, false);
  assert.deepEqual(notAsked.errors, []);
  await notAsked.context.close();
});

test('every choice made on the panel is kept across a reload of the page', async () => {
  const { context, page, errors } = await open();
  const start = await settings(page);
  assert.deepEqual(start, {
    musicVolume: 100, effectsVolume: 100, aimGuide: 0, aimMode: 0, autoHurry: false,
    reducedMotion: false, reducedMotionStored: false, colourSafe: false, vibration: false,
    canVibrate: start.canVibrate, language: 'EN',
  });
  await openSettings(page, phone);
  await tap(page, volumeDown(phone, 'music'));
  for (let i = 0; i < 3; ++i) await tap(page, volumeDown(phone, 'effects'));
  for (const row of ['aimGuide', 'aimMode', 'autoHurry', 'reducedMotion', 'colourSafe',
    'language']) {
    await tap(page, option(phone, row, 1));
  }
  if (start.canVibrate) await tap(page, option(phone, 'vibration', 1));
  const chosen = {
    musicVolume: 90, effectsVolume: 70, aimGuide: 1, aimMode: 1, autoHurry: true,
    reducedMotion: true, reducedMotionStored: true, colourSafe: true,
    vibration: start.canVibrate, canVibrate: start.canVibrate, language: 'SC',
  };
  assert.deepEqual(await settings(page), chosen);
  await page.screenshot({ path: path.join(shots, 'settings-chosen-390x844-SC.png') });
  // No Back: every choice is kept from the frame that stored it, whatever the page does next.
  await sleep(400);
  await page.reload();
  await waitFor(page, 'the game to start again', (t) => t !== null, 60000);
  assert.deepEqual(await settings(page), chosen);
  assert.deepEqual(errors, []);
  await context.close();
});

test('screenshots of the settings panel at two phone sizes in both languages', async () => {
  for (const size of [[390, 844], [540, 960]]) {
    for (const lang of ['EN', 'SC']) {
      const viewport = { ...phone, width: size[0], height: size[1] };
      const { context, page, errors } = await open({ viewport, query: `?lang=${lang}` });
      await openSettings(page, viewport);
      await sleep(300);
      await page.screenshot({
        path: path.join(shots, `settings-${size[0]}x${size[1]}-${lang}.png`) });
      assert.deepEqual(errors, []);
      await context.close();
    }
  }
});
