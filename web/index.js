// The page around the WebAssembly game: checks what the browser must have, shows the download,
// keeps the stored settings in the browser's storage, starts the sound on the first touch, and
// publishes the game's state (score, best score, pause panel) in #bb-state for tests.
(function () {
  'use strict';
  var loading = document.getElementById('loading');
  var fill = document.getElementById('loading-fill');
  var loadingText = document.getElementById('loading-text');
  var message = document.getElementById('message');
  var stateOut = document.getElementById('bb-state');
  var canvas = document.getElementById('canvas');

  function fail(text) {
    loading.hidden = true;
    message.textContent = text;
    message.hidden = false;
    document.title = 'Brickball: ' + text;
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, which the game needs. ' +
         'Open the page in a current browser.');
    return;
  }
  var probe = document.createElement('canvas');
  if (!(probe.getContext('webgl') || probe.getContext('experimental-webgl'))) {
    fail('This browser has no WebGL (or it is switched off), which the game draws with. ' +
         'Switch on hardware acceleration or open the page in another browser.');
    return;
  }

  // ?lang=SC (or EN) chooses the interface language, as --lang does.
  var args = [];
  var lang = (new URLSearchParams(location.search).get('lang') || '').toUpperCase();
  if (lang === 'SC' || lang === 'EN') args.push('--lang', lang);

  // The stored settings live under /userdata, a mount of the browser's IndexedDB storage: it is
  // loaded before the game starts, and written back each time the game commits a change (the
  // host calls bbPersisted) and when the page is hidden or closed. One copy runs at a time; a
  // request during it runs once it has ended.
  var syncing = false, syncAgain = false, storageReady = false;
  function persist() {
    if (!storageReady) return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('Brickball: the settings could not be stored: ' + err);
      if (syncAgain) { syncAgain = false; persist(); }
    });
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') persist();
  });
  window.addEventListener('pagehide', persist);

  function stopped(text) {
    fail('The game stopped: ' + text + ' Reload the page to play again.');
  }

  var Module = window.Module = {
    canvas: canvas,
    arguments: args,
    preRun: [function () {
      ENV.XDG_DATA_HOME = '/userdata';
      FS.mkdir('/userdata');
      FS.mount(IDBFS, {}, '/userdata');
      addRunDependency('bb-settings');
      FS.syncfs(true, function (err) {
        if (err) console.warn('Brickball: no stored settings could be read: ' + err);
        storageReady = true;
        removeRunDependency('bb-settings');
      });
    }],
    postRun: [function () {
      loading.hidden = true;
      canvas.focus();
      publishState();
    }],
    bbPersisted: persist,
    bbEnded: function () {
      persist();
      fail('The game was closed. Reload the page to play again.');
    },
    print: function (line) { console.log(line); },
    printErr: function (line) {
      console.warn(line);
      var m = /^brickball: (.*)$/.exec(line) || /The game stopped: (.*)$/.exec(line);
      if (m) stopped(m[1]);
    },
    setStatus: function (text) {
      // The data package reports "Downloading data... (done/total)".
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        var done = Number(m[1]), total = Number(m[2]);
        fill.style.width = (total > 0 ? Math.min(100, 100 * done / total) : 0) + '%';
        loadingText.textContent = 'Loading… ' + (done / 1048576).toFixed(1) + ' of ' +
          (total / 1048576).toFixed(1) + ' MB';
      } else if (text) {
        loadingText.textContent = text.replace('...', '…');
      }
    },
    onAbort: function (what) { stopped(String(what)); }
  };

  // Browsers start sound only from a user's gesture: the first touch (or click or key) resumes
  // the game's audio output.
  function resumeAudio() {
    var sdl = Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state !== 'running') sdl.audioContext.resume();
  }
  ['touchend', 'pointerup', 'keydown'].forEach(function (type) {
    window.addEventListener(type, resumeAudio, { capture: true, passive: true });
  });

  // The game's state as JSON, for tests and tools: {"score":N,"best":N,"paused":bool}.
  function publishState() {
    try {
      var text = Module.ccall('bb_page_state', 'string', [], []);
      if (text !== stateOut.textContent) stateOut.textContent = text;
    } catch (e) { /* the runtime has stopped */ }
    setTimeout(publishState, 100);
  }

  function load(src, then) {
    var s = document.createElement('script');
    s.src = src;
    s.async = false;
    s.onload = then || null;
    s.onerror = function () { fail('Part of the game (' + src + ') could not be downloaded.'); };
    document.body.appendChild(s);
  }
  load('brickball-data.js');
  load('brickball.js');
})();
