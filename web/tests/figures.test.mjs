// The page's start-up figures, measured with Chromium's network throttling and printed (and
// written to build/web/figures.txt) for scripts/test to show: the first start on a fresh
// profile, locally and on two phone networks (9 Mbit/s with 150 ms latency, 1.6 Mbit/s with
// 300 ms), with the bytes transferred before its first frame; then, in the same browser once the
// service worker keeps the game, a repeat visit and a start with the network off. The conditions
// take turns in each round (BB_WEB_FIGURE_ROUNDS, default 3); each figure is given as the min
// and median of the rounds and as a ratio to the local first start of the same run, with the
// machine's load. The goals are printed beside the figures, not enforced: the figures depend on
// the machine and its load.
//
// BB_WEB_FIGURES_SITE and BB_WEB_FIGURES_SERVER measure another build of the page, and another
// server script, the same way (a build without a service worker has no offline start).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  launch, serve, site, root, phone, waitFor, sleep, recordFirstFrame, firstFrame,
} from './support.mjs';

const siteDir = process.env.BB_WEB_FIGURES_SITE || site;
const serverScript = process.env.BB_WEB_FIGURES_SERVER || undefined;
const rounds = Number(process.env.BB_WEB_FIGURE_ROUNDS || 3);
const kept = existsSync(path.join(siteDir, 'sw.js'));

const networks = [
  { name: 'local', conditions: null },
  { name: '9 Mbit/s, 150 ms', goal: 2.5,
    conditions: { latency: 150, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8 } },
  { name: '1.6 Mbit/s, 300 ms', goal: 10,
    conditions: { latency: 300, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 } },
];

// Opens `url` in a new page of `owner` (a browser or a context) on the network `conditions`
// (null: unthrottled; 'offline'), and returns its first frame (ms from the navigation's start)
// and the bytes the page received before it and in all until then.
async function start(owner, url, conditions) {
  const page = await owner.newPage();
  await page.setViewport(phone);
  await page.evaluateOnNewDocument(recordFirstFrame);
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  if (conditions === 'offline') {
    await cdp.send('Network.emulateNetworkConditions',
      { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  } else if (conditions) {
    await cdp.send('Network.emulateNetworkConditions', { offline: false, ...conditions });
  }
  // Monotonic seconds (CDP's clock) and wall-clock seconds of the page's own request.
  let clock = null;
  const finished = [];
  cdp.on('Network.requestWillBeSent', (e) => {
    if (!clock && e.type === 'Document') clock = { mono: e.timestamp, wall: e.wallTime };
  });
  cdp.on('Network.loadingFinished', (e) => finished.push(e));
  await page.goto(url, { waitUntil: 'domcontentloaded', timeout: 180000 });
  const ms = await firstFrame(page, 180000);
  const origin = await page.evaluate(() => performance.timeOrigin);
  let before = 0;
  for (const e of finished) {
    const wallMs = clock ? (clock.wall + (e.timestamp - clock.mono)) * 1000 : 0;
    if (wallMs <= origin + ms) before += e.encodedDataLength;
  }
  return { page, ms, bytes: before };
}

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

test('the start-up figures: first start on two phone networks, repeat visit, offline start',
  { timeout: 30 * 60 * 1000 }, async () => {
    const server = await serve(siteDir, null, serverScript);
    const figures = new Map();  // name -> { values: [], unit, goal }
    const add = (name, value, unit, goal = null) => {
      if (!figures.has(name)) figures.set(name, { values: [], unit, goal });
      figures.get(name).values.push(value);
    };
    const load = [os.loadavg()];
    try {
      for (let round = 0; round < rounds; ++round) {
        for (const net of networks) {
          // A fresh browser with a profile on disk: nothing of the game is cached.
          const browser = await launch();
          try {
            const first = await start(browser, server.base, net.conditions);
            add(`first start, ${net.name}: first frame`, first.ms / 1000, 's', net.goal);
            add(`first start, ${net.name}: transferred before the first frame`,
              first.bytes / 1e6, 'MB', 2);
            await waitFor(first.page, 'the game to run', (s) => s !== null, 60000);
            if (kept) {
              await first.page.waitForFunction(async () => {
                const reg = await navigator.serviceWorker.getRegistration();
                return !!(reg && reg.active && reg.active.state === 'activated');
              }, { timeout: 180000, polling: 200 });
            }
            await first.page.close();
            const again = await start(browser, server.base, net.conditions);
            add(`repeat visit, ${net.name}: first frame`, again.ms / 1000, 's',
              net.conditions ? null : 1);
            add(`repeat visit, ${net.name}: transferred before the first frame`,
              again.bytes / 1e6, 'MB');
            await again.page.close();
            if (kept && !net.conditions) {
              const offline = await start(browser, server.base, 'offline');
              add('offline start: first frame', offline.ms / 1000, 's');
              await offline.page.close();
            }
          } finally {
            await browser.close();
          }
        }
        load.push(os.loadavg());
      }
    } finally {
      await server.stop();
    }
    const anchor = median(figures.get('first start, local: first frame').values);
    const lines = [
      `web figures: ${rounds} rounds of ${siteDir}, the conditions in turn each round; ` +
        `min and median, and the median's ratio to the local first start (${anchor.toFixed(2)} s)`,
      `web figures: machine load (1, 5, 15 min) at the start ${load[0].map((l) => l.toFixed(2))
        .join(', ')}, at the end ${load[load.length - 1].map((l) => l.toFixed(2)).join(', ')}; ` +
        `${os.cpus().length} cores`,
    ];
    for (const [name, f] of figures) {
      const digits = f.unit === 'MB' ? 3 : 2;
      const ratio = f.unit === 's' ? `, x${(median(f.values) / anchor).toFixed(2)}` : '';
      const goal = f.goal === null ? '' : `, goal at most ${f.goal} ${f.unit}`;
      lines.push(`web figures: ${name}: min ${Math.min(...f.values).toFixed(digits)} ${f.unit}, ` +
        `median ${median(f.values).toFixed(digits)} ${f.unit}${ratio}${goal}`);
    }
    if (!kept) lines.push('web figures: offline start: none (the build has no service worker)');
    for (const line of lines) console.log(line);
    const out = path.join(root, 'build/web');
    mkdirSync(out, { recursive: true });
    writeFileSync(path.join(out, 'figures.txt'), lines.join('\n') + '\n');
    assert.ok(figures.get('first start, local: first frame').values.length === rounds);
  });
