// The page around the WebAssembly game: checks what the browser must have, shows the download,
// keeps the stored settings in the browser's storage, shows the game's log in the console,
// starts the sound on the first touch, fetches the music after the first frame, and publishes the
// game's state (score, best score, pause panel) in #bb-state for tests.
(function () {
  'use strict';
  var loading = document.getElementById('loading');
  var fill = document.getElementById('loading-fill');
  var loadingText = document.getElementById('loading-text');
  var message = document.getElementById('message');
  var stateOut = document.getElementById('bb-state');
  var canvas = document.getElementById('canvas');
  // The size in bytes of each file the page downloads: "first" those the first start waits
  // for, "music" those fetched after the first frame (null in the checkout's unbuilt copy).
  var files = /* files: written by scripts/web */ null;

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

  // The stored settings live under /userdata, a folder in the page's memory that is filled from
  // the browser's storage before the game starts. The storage holds it twice:
  // - local storage, written at every commit, synchronously: the game announces each commit of
  //   a file (bbStored) in the call that commits, and the file is copied before that call
  //   returns, so from then on the commit is kept whatever the page does next (a reload, a
  //   closed tab, a page hidden and then discarded) and before the frame that made it (a
  //   game-over panel showing a new best score, say) is drawn;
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
    }],
    postRun: [function () {
      running = true;
      loading.hidden = true;
      canvas.focus();
      publishState();
      // The first frame is drawn in the next animation frame (its time, from the start of the
      // page's load, is kept for tests in window.bbFirstFrame); the music follows it.
      requestAnimationFrame(function () {
        window.bbFirstFrame = performance.now();
        requestAnimationFrame(fetchMusic);
      });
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
      var m = /^brickball: (.*)$/.exec(line) || /The game stopped: (.*)$/.exec(line);
      if (m) {
        console.error(line);
        running = false;
        stopped(m[1]);
      } else {
        console.warn(line);
      }
    },
    setStatus: function (text) {
      // The data package reports "Downloading data... (done/total)": its share of the bar.
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        var done = Number(m[1]), total = Number(m[2]);
        progress('brickball.data', total > 0 ? Math.min(1, done / total) : 0);
      } else if (text && !files) {
        loadingText.textContent = text.replace('...', '…');
      }
    },
    // The program downloads through the page, so the bar counts its bytes as they come; it
    // compiles while it downloads, as it would without the page.
    instantiateWasm: function (imports, receive) {
      fetch('brickball.wasm', { credentials: 'same-origin' }).then(function (response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        var got = 0, size = files ? files.first['brickball.wasm'] : 0;
        var counted = response.body && typeof TransformStream === 'function'
          ? new Response(response.body.pipeThrough(new TransformStream({
            transform: function (chunk, control) {
              got += chunk.byteLength;
              if (size) progress('brickball.wasm', Math.min(1, got / size));
              control.enqueue(chunk);
            }
          })), { headers: { 'Content-Type': 'application/wasm' } })
          : response;
        return WebAssembly.instantiateStreaming
          ? WebAssembly.instantiateStreaming(counted, imports)
          : counted.arrayBuffer().then(function (b) { return WebAssembly.instantiate(b, imports); });
      }).then(function (result) {
        progress('brickball.wasm', 1);
        receive(result.instance, result.module);
      }).catch(function (e) {
        fail('Part of the game (brickball.wasm) could not be downloaded.');
        console.error('Brickball: brickball.wasm: ' + e);
      });
      return {};
    },
    onAbort: function (what) { running = false; stopped(String(what)); }
  };

  // The loading bar: each file of the first start counts with its size, as far as it has come
  // (#loading keeps the byte counts in data-done and data-total).
  var share = {};
  function progress(name, fraction) {
    if (!files || !(name in files.first)) return;
    share[name] = fraction;
    var total = 0, done = 0;
    Object.keys(files.first).forEach(function (f) {
      total += files.first[f];
      done += Math.round((share[f] || 0) * files.first[f]);
    });
    loading.dataset.done = done;
    loading.dataset.total = total;
    // A share, not megabytes: these are the files' own sizes, three times what the network
    // moves when the server sends them compressed.
    var percent = total > 0 ? Math.min(100, 100 * done / total) : 0;
    fill.style.width = percent + '%';
    loadingText.textContent = 'Loading… ' + Math.floor(percent) + ' %';
  }

  // The music, after the first frame: into the game's clip folder, then the game is told, and
  // the clips that wait for it start. Until then (or when it cannot be had) the game plays
  // without music; the effects sound all along.
  function fetchMusic() {
    var names = files ? Object.keys(files.music) : [];
    Promise.all(names.map(function (name) {
      return fetch(name, { credentials: 'same-origin' }).then(function (response) {
        if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
        return response.arrayBuffer();
      }).then(function (bytes) {
        FS.writeFile('/audio/' + name.slice(name.lastIndexOf('/') + 1), new Uint8Array(bytes));
      });
    })).catch(function (e) {
      console.warn('Brickball: the music could not be downloaded (' + e + '); the game plays ' +
                   'without it');
    }).then(function () {
      if (!running) return;
      try { Module.ccall('bb_audio_arrived', null, [], []); } catch (e) { running = false; }
    });
  }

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
    s.onload = function () {
      progress(src, 1);
      if (then) then();
    };
    s.onerror = function () { fail('Part of the game (' + src + ') could not be downloaded.'); };
    document.body.appendChild(s);
  }
  progress('brickball.js', 0);
  load('brickball-data.js');
  load('brickball.js');
})();
