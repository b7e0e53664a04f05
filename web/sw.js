// The page's service worker: it keeps one version of the game (every file that web/offline.py
// listed when the page was built) in a cache of the browser and serves the page from there, so
// the game starts with the network off and a repeat visit waits for no download.
//
// - Installing, it downloads every listed file into the cache of its version and checks each
//   against the list's SHA-256: a file of another version (the server updated meanwhile), or one
//   that cannot be downloaded, fails the install, and the version running goes on as it was.
// - It answers the listed files from that cache alone, cache-first (the page's address, with or
//   without a query, is index.html); anything else goes to the network.
// - A newer version waits, installed, while a page of the older one runs. A page that starts
//   under the older version asks it to take over before it loads anything (web/index.js); it
//   does when that page is the game's only one open, the page then reloads as the new version,
//   and the caches of older versions are dropped. So a page runs one version's files from the
//   first to the last, never a mix of old and new.
'use strict';

const OFFLINE = null;  // web/offline.py puts the list here
const PREFIX = 'brickball-';
const CACHE = PREFIX + OFFLINE.version;
const scope = new URL(self.registration.scope);
const listed = new Set(OFFLINE.files.map((f) => f.path));

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// A listed file from the server, checked against the list: a response with its bytes alone (no
// content encoding, the length of what it holds). The browser asks with what its HTTP cache
// holds, so a file that the page has just downloaded is not sent again; the page itself is asked
// for at the address the page was loaded from.
async function download(file) {
  const url = file.path === 'index.html' ? './' : file.path;
  const response = await fetch(new Request(url, { cache: 'no-cache' }));
  if (!response.ok) throw new Error(`${file.path}: the server answered ${response.status}`);
  const body = await response.arrayBuffer();
  if (hex(await crypto.subtle.digest('SHA-256', body)) !== file.sha256) {
    throw new Error(`${file.path} is not the one of version ${OFFLINE.version}: the server has ` +
      'another version now');
  }
  return new Response(body, {
    headers: {
      'Content-Type': response.headers.get('Content-Type') || 'application/octet-stream',
      'Content-Length': String(body.byteLength),
    },
  });
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // A cache of this version left by an install that stopped halfway is filled from nothing.
    await caches.delete(CACHE);
    const responses = await Promise.all(OFFLINE.files.map(download));
    const cache = await caches.open(CACHE);
    await Promise.all(responses.map((r, i) => cache.put(OFFLINE.files[i].path, r)));
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
    }
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let path = url.pathname.slice(scope.pathname.length);
  if (path === '' && request.mode === 'navigate') path = 'index.html';
  if (!listed.has(path)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    return (await cache.match(path)) || fetch(request);
  })());
});

// A page that starts while this version waits asks it to take over: it does when that page is
// the only one of the game open (no other would be left running the older version's files), and
// tells the page to go on with the older version otherwise. (Asked when it is active already,
// it has nothing to take: skipWaiting does nothing then.)
self.addEventListener('message', (event) => {
  if (event.data !== 'take-over') return;
  event.waitUntil((async () => {
    const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    if (pages.length <= 1) {
      await self.skipWaiting();
    } else if (event.source) {
      event.source.postMessage('stay');
    }
  })());
});
