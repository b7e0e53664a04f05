// The page around the WebAssembly game: checks what the browser must have, shows the download,
// keeps the stored settings and the kept replays in the browser's storage, plays a replay named
// in the address, shows the game's log in the console,
// starts the sound on the first touch, and publishes the game's state (score, best score, pause
// panel) in #bb-state for tests.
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

  // ?lang=SC (or EN) chooses the interface language, as --lang does; ?verbose shows the log's
  // info lines in the console too (at the info level), as --verbose does on a terminal.
  var args = [];
  var query = new URLSearchParams(location.search);
  var lang = (query.get('lang') || '').toUpperCase();
  if (lang === 'SC' || lang === 'EN') args.push('--lang', lang);
  if (query.has('verbose')) args.push('--verbose');
  // ?replay=URL plays the recorded game (a .bbr file) at URL in the page, as --replay FILE does;
  // with ?check too it is checked at full speed instead, as --headless --replay FILE does, and
  // its lines (each shot's checksum, then the game's) go to the console.
  var replayUrl = query.get('replay');
  var replayFile = '/replay/game.bbr';
  if (replayUrl) {
    if (query.has('check')) args.push('--headless');
    args.push('--replay', replayFile);
  }

  // The stored settings and the kept replays (replays/) live under /userdata, a folder in the
  // page's memory that is filled from the browser's storage before the game starts. The storage
  // holds it twice:
  // - local storage, written at every commit, synchronously: the game announces each commit of
  //   a file (bbStored; a replay written or removed too) in the call that commits, and the file
  //   is copied (or its copy removed) before that call returns, so from then on the commit is
  //   kept whatever the page does next (a reload, a closed tab, a page hidden and then
  //   discarded) and before the frame that made it (a game-over panel showing a new best
  //   score, say) is drawn;
  // - IndexedDB, the whole folder, copied after each commit and when the page is hidden or
  //   closed, which takes a while; it is what earlier builds of the page kept, and the copy of a
  //   file that local storage refuses (full, or switched off). One copy runs at a time; a
  //   request during it runs once it has ended.
  // Both take every commit, local storage first, so at start a file's copy in local storage,
  // when there is one, is the newer and takes the place of IndexedDB's.
  var keptPrefix = 'brickball:';
  var syncing = false, syncAgain = false, storageReady = false, running = false;
  var keepFailed = false;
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
  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }
  function fromBase64(text) {
    var raw = atob(text), bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  function stored(path) {
    var key = keptPrefix + path;
    // A file the game removed (an old replay) goes from local storage too.
    if (!FS.analyzePath(path).exists) {
      try { localStorage.removeItem(key); } catch (e) { /* no local storage at all */ }
      persist();
      return;
    }
    try {
      localStorage.setItem(key, toBase64(FS.readFile(path)));
    } catch (e) {
      // An older copy must not win over IndexedDB's at the next start.
      try { localStorage.removeItem(key); } catch (e2) { /* no local storage at all */ }
      if (!keepFailed) {
        keepFailed = true;
        console.warn('Brickball: the settings could not be kept in local storage (' + e +
                     '); they are kept in IndexedDB alone, a moment after each change');
      }
    }
    persist();
  }
  // Puts the files kept in local storage into the folder, over IndexedDB's copies.
  function restoreKept() {
    var keys = [];
    try {
      for (var i = 0; i < localStorage.length; ++i) keys.push(localStorage.key(i));
    } catch (e) { return; }
    keys.forEach(function (key) {
      var path = key.slice(keptPrefix.length);
      if (key.lastIndexOf(keptPrefix, 0) !== 0 || path.lastIndexOf('/userdata/', 0) !== 0) return;
      try {
        var bytes = fromBase64(localStorage.getItem(key));
        FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        // The copy is a whole committed file: a journal beside it belongs to an older state.
        ['-journal', '-wal', '-shm'].forEach(function (suffix) {
          try { FS.unlink(path + suffix); } catch (e) { /* none there */ }
        });
        FS.writeFile(path, bytes);
      } catch (e) {
        console.warn('Brickball: the stored settings ' + path + ' could not be read: ' + e);
      }
    });
  }
  // A page hidden or closed may not run again: the game commits what it has not committed yet
  // (which copies it), and the folder goes to IndexedDB too.
  function leaving() {
    if (running) {
      try { Module.ccall('bb_persist', null, [], []); } catch (e) { running = false; }
    }
    persist();
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') leaving();
  });
  window.addEventListener('pagehide', leaving);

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
        restoreKept();
        storageReady = true;
        removeRunDependency('bb-settings');
      });
      if (replayUrl) {
        // A replay that cannot be downloaded is missing for the game, which says so.
        addRunDependency('bb-replay');
        fetch(replayUrl).then(function (r) {
          if (!r.ok) throw new Error('HTTP ' + r.status);
          return r.arrayBuffer();
        }).then(function (bytes) {
          FS.mkdirTree('/replay');
          FS.writeFile(replayFile, new Uint8Array(bytes));
        }).catch(function (e) {
          console.warn('Brickball: the replay ' + replayUrl + ' could not be downloaded: ' + e);
        }).then(function () { removeRunDependency('bb-replay'); });
      }
    }],
    postRun: [function () {
      running = true;
      loading.hidden = true;
      canvas.focus();
      publishState();
    }],
    bbStored: stored,
    bbEnded: function () {
      running = false;
      persist();
      fail('The game was closed. Reload the page to play again.');
    },
    // The game's log (0 info, 1 warning, 2 error; info lines come only with ?verbose).
    bbLog: function (level, line) {
      // The engine's levels: 0 info, 1 notice, 2 warning, 3 error.
      if (level <= 1) {
        console.info(line);
      } else if (level === 2) {
        console.warn(line);
      } else {
        console.error(line);
        var m = /^The game stopped: (.*)$/.exec(line);
        if (m) { running = false; stopped(m[1]); }
      }
    },
    print: function (line) { console.log(line); },
    // What the program and the runtime write to stderr: a line that stops the game is an error.
    printErr: function (line) {
      // "brickball: warning: ..." (a replay of other data, say) is a warning; any other line of
      // the program stops the game.
      var m = /^brickball: (?!warning: )(.*)$/.exec(line) || /The game stopped: (.*)$/.exec(line);
      if (m) {
        console.error(line);
        running = false;
        stopped(m[1]);
      } else {
        console.warn(line);
      }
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
    onAbort: function (what) { running = false; stopped(String(what)); }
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
