// The page as a phone's player meets it: its own texts (loading, "turn the phone upright", the
// error messages) and the game's labels in English or Simplified Chinese, chosen by ?lang= or
// else by the browser's languages; a page hidden during a shot opens the game's pause panel and
// its sound stops, and coming back shows the panel; the board and its buttons inside the safe
// area of a phone with a notch; no pull-to-refresh, text selection or long-press menu; and the
// bot of ?autoplay=SEED playing a long game to its game over and on into the next, its scores
// kept out of the player's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  setup, base, browser, phone, shots, state, waitFor, open, sleep, layout, tap, shoot,
} from './support.mjs';

setup();

const english = {
  loading: /^Loading…/,
  turn: 'Turn the phone upright to play',
  download: 'Part of the game (brickball.js) could not be downloaded. Check the connection and ' +
    'reload the page.',
  noWasm: 'This browser cannot run WebAssembly, which the game needs. Open the page in a ' +
    'current browser.',
  noWebGL: 'This browser has no WebGL (or it is switched off), which the game draws with. ' +
    'Switch on hardware acceleration or open the page in another browser.',
  stopped: 'The game stopped: out of bricks. Reload the page to play again.',
  htmlLang: 'en',
};
const chinese = {
  loading: /^正在加载…/,
  turn: '请把手机竖过来玩',
  download: '游戏的一部分（brickball.js）下载失败。请检查网络连接，然后重新加载本页。',
  noWasm: '这个浏览器无法运行游戏所需的 WebAssembly。请用新版浏览器打开本页。',
  noWebGL: '这个浏览器没有游戏绘图所需的 WebGL（或已关闭）。请打开硬件加速，或换一个浏览器打开本页。',
  stopped: '游戏停止了：out of bricks. 请重新加载本页再玩。',
  htmlLang: 'zh-Hans',
};

// A new page whose browser prefers `languages` (navigator.languages, Accept-Language).
async function pageIn(languages) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.setUserAgentOverride',
    { userAgent: await browser.userAgent(), acceptLanguage: languages.join(',') });
  await page.setViewport(phone);
  return { context, page };
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

// Which language the page speaks, by the browser's languages and the address's ?lang=.
for (const [languages, query, texts, why] of [
  [['en-US'], '', english, 'an English browser'],
  [['zh-CN', 'zh'], '', chinese, 'a browser in Simplified Chinese (zh-CN)'],
  [['fr-FR', 'zh-Hans-SG'], '', chinese, 'a French browser that reads Simplified Chinese next'],
  [['zh-TW', 'en'], '', english, 'a browser in Traditional Chinese, then English'],
  [['en-US'], '?lang=zh-CN', chinese, '?lang=zh-CN in an English browser'],
  [['zh-CN'], '?lang=EN', english, '?lang=EN in a Chinese browser'],
  [['en-US'], '?lang=sc', chinese, '?lang=sc, in lower case'],
]) {
  test(`${why}: the page's texts and the game's labels in ${texts.htmlLang}`, async () => {
    const { context, page } = await pageIn(languages);
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    // Held, the program's download leaves the loading screen up.
    await page.setRequestInterception(true);
    let held = null;
    const hold = (r) => {
      if (r.url().endsWith('/brickball.js')) held = r;
      else r.continue();
    };
    page.on('request', hold);
    await page.goto(base + query, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => document.getElementById('loading-text').textContent !== '');
    while (!held) await sleep(50);
    assert.match(await text(page, '#loading-text'), texts.loading);
    assert.equal(await text(page, '#turn'), texts.turn);
    assert.equal(await page.evaluate(() => document.documentElement.lang), texts.htmlLang);
    // A download that fails says so.
    await held.abort();
    await page.waitForFunction(() => !document.getElementById('message').hidden);
    assert.equal(await text(page, '#message'), texts.download);
    // The game speaks the page's language.
    page.off('request', hold);
    await page.setRequestInterception(false);
    await page.reload();
    const s = await waitFor(page, 'the game to start', (t) => t !== null, 60000);
    assert.equal(s.lang, texts.htmlLang === 'en' ? 'EN' : 'SC');
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// The messages of a browser without what the game needs, and of a game that stopped, in both
// languages; and the request to turn a phone held sideways.
for (const [lang, texts] of [['EN', english], ['SC', chinese]]) {
  test(`the error messages and "turn the phone upright" in ${lang}`, async () => {
    const context = await browser.createBrowserContext();
    for (const [key, before] of [
      ['noWasm', () => { delete window.WebAssembly; }],
      ['noWebGL', () => { HTMLCanvasElement.prototype.getContext = () => null; }],
    ]) {
      const page = await context.newPage();
      await page.evaluateOnNewDocument(before);
      await page.goto(`${base}?lang=${lang}`);
      await page.waitForFunction(() => !document.getElementById('message').hidden);
      assert.equal(await text(page, '#message'), texts[key]);
      await page.close();
    }
    const { page } = await open(phone, `?lang=${lang}`, context);
    // What the runtime writes when the game cannot go on.
    await page.evaluate(() => Module.printErr('brickball: out of bricks.'));
    assert.equal(await text(page, '#message'), texts.stopped);
    const sideways = await context.newPage();
    await sideways.setViewport({ ...phone, width: phone.height, height: phone.width });
    await sideways.goto(`${base}?lang=${lang}`);
    const turn = await sideways.$eval('#turn', (e) => ({ shown: getComputedStyle(e).display,
      text: e.textContent }));
    assert.deepEqual(turn, { shown: 'flex', text: texts.turn });
    await sideways.screenshot({ path: path.join(shots, `turn-844x390-${lang}.png`) });
    await context.close();
  });
}

// The page's audio output as the browser runs it ('running', 'suspended'), and the game's state
// read from the game itself (a hidden page's timers run seldom).
const audioState = (page) => page.evaluate(() => Module.SDL2.audioContext.state);
const gameState = (page) => page.evaluate(() =>
  JSON.parse(Module.ccall('bb_page_state', 'string', [], [])));

test('a page hidden during a shot opens the pause panel and stops the sound; back, the panel ' +
  'shows', async () => {
  const { context, page, errors } = await open();
  await sleep(500);
  // A key press is the gesture that starts the sound.
  await page.keyboard.press('Shift');
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running');
  await shoot(page, phone, 80);
  await waitFor(page, 'the shot to fly', (s) => s.inFlight, 10000);
  // Another tab in front hides the page, as another app or the screen going off does.
  const other = await context.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden');
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'suspended');
  assert.equal((await gameState(page)).paused, true);
  await sleep(1000);
  assert.equal(await audioState(page), 'suspended');
  await page.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'visible');
  const back = await waitFor(page, 'the pause panel after coming back', (s) => s.paused, 5000);
  assert.equal(back.over, false);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running');
  await sleep(700);  // the panel's fade-in
  await page.screenshot({ path: path.join(shots, 'back-from-hidden-390x844-EN.png') });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the board and its buttons stay inside the safe area of a phone with a notch', async () => {
  const inset = { top: 47, right: 0, bottom: 34, left: 0 };
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: inset });
  await page.setViewport(phone);
  await page.goto(base);
  await waitFor(page, 'the game to start', (s) => s !== null, 60000);
  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height, pw: c.width, ph: c.height };
  });
  const h = phone.height - inset.top - inset.bottom;
  assert.deepEqual(box, { x: 0, y: inset.top, w: phone.width, h, pw: phone.width * 2, ph: h * 2 });
  await sleep(500);
  await page.screenshot({ path: path.join(shots, 'notch-390x844-EN.png') });
  // The buttons are where the board inside the safe area puts them: a shot, then the pause.
  await shoot(page, phone, 90, inset);
  await waitFor(page, 'the shot to fly', (s) => s.inFlight, 10000);
  await waitFor(page, 'the shot to end', (s) => !s.inFlight, 30000);
  await tap(page, layout(phone, inset).pause);
  await waitFor(page, 'the pause panel', (s) => s.paused, 5000);
  assert.deepEqual(errors, []);
  await context.close();
});

test('no pull-to-refresh, no text selection and no long-press menu on the page', async () => {
  const { context, page, errors } = await open();
  const styles = await page.evaluate(() => ['html', 'body', '#canvas', '#loading'].map((s) => {
    const c = getComputedStyle(document.querySelector(s));
    return [s, c.overscrollBehaviorY, c.userSelect];
  }));
  for (const [what, overscroll, select] of styles) {
    // The page's scrolling boxes: a pull at their top would refresh the page.
    if (what === 'html' || what === 'body') {
      assert.equal(overscroll, 'none', `${what} lets the page be pulled`);
    }
    assert.equal(select, 'none', `${what}'s text can be selected`);
  }
  assert.equal(await page.$eval('#canvas', (c) => getComputedStyle(c).touchAction), 'none');
  await page.evaluate(() => {
    window.bbStayed = true;
    window.bbMenus = [];
    window.addEventListener('contextmenu', (e) => {
      setTimeout(() => window.bbMenus.push(e.defaultPrevented));
    });
  });
  // A long press on the board, and a menu asked for on the canvas: neither shows one.
  await page.touchscreen.touchStart(phone.width / 2, phone.height * 0.4);
  await sleep(1500);
  await page.touchscreen.touchEnd();
  await page.$eval('#canvas', (c) => c.dispatchEvent(new MouseEvent('contextmenu',
    { bubbles: true, cancelable: true })));
  await sleep(100);
  const menus = await page.evaluate(() => window.bbMenus);
  assert.ok(menus.length >= 1 && menus.every((prevented) => prevented),
    `a context menu was not refused: ${JSON.stringify(menus)}`);
  assert.equal(await page.evaluate(() => String(getSelection())), '');
  // A pull down from the top of the page neither scrolls nor reloads it.
  await page.touchscreen.touchStart(phone.width / 2, 20);
  for (let y = 60; y <= 600; y += 60) {
    await page.touchscreen.touchMove(phone.width / 2, y);
    await sleep(20);
  }
  await page.touchscreen.touchEnd();
  await sleep(1000);
  assert.deepEqual(await page.evaluate(() => [window.bbStayed, scrollY]), [true, 0]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('?autoplay=SEED: the bot plays a long game to its game over and on into the next, its ' +
  'scores kept out of the player\'s', async () => {
  const { context, page, errors } = await open(phone, '?autoplay=30&hurry');
  await waitFor(page, 'the bot\'s first shot', (s) => s.inFlight, 20000);
  const over = await waitFor(page, 'the game over', (s) => s.over, 300000);
  assert.ok(over.score > 0, `the bot scored nothing: ${JSON.stringify(over)}`);
  await page.screenshot({ path: path.join(shots, 'autoplay-gameover-390x844-EN.png') });
  await waitFor(page, 'the next game', (s) => !s.over && s.score === 0, 30000);
  await waitFor(page, 'the next game\'s first shot', (s) => s.inFlight, 20000);
  // The player's own page on the same browser: the bot's best score is not theirs.
  await page.goto(base);
  const player = await waitFor(page, 'the player\'s game', (s) => s !== null, 60000);
  assert.equal(player.best, 0);
  assert.deepEqual(errors, []);
  await context.close();
});
