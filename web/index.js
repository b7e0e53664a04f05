// The page around the WebAssembly game: checks what the browser must have, shows the download,
// keeps the stored settings and the kept replays in the browser's storage, plays a replay named
// in the address, shows the game's log in the console, starts the sound on the first touch,
// fetches the music after the first frame, pauses the game and stops its sound while the page
// is hidden, keeps the game for offline play (web/sw.js), speaks the language of the game, and
// publishes the game's state (score, best score, pause panel) in #bb-state for tests.
(function () {
  'use strict';
  var loading = document.getElementById('loading');
  var fill = document.getElementById('loading-fill');
  var loadingText = document.getElementById('loading-text');
  var message = document.getElementById('message');
  var stateOut = document.getElementById('bb-state');
  var canvas = document.getElementById('canvas');
  var query = new URLSearchParams(location.search);

  // The language: ?lang= names it as --lang does (LanguageFromName in
  // localization/multi_language_manager.cpp: EN or en; SC, zh, zh-CN, zh_CN or zh-Hans, in any
  // letter case); without it (or with another name), the first of the browser's languages that
  // is English or Simplified Chinese (zh, and zh with Hans, CN or SG, not Traditional Chinese:
  // Hant, TW, HK, MO); else English. The game gets it too, so the page and the game speak one.
  var gameNames = { 'en': 'EN', 'sc': 'SC', 'zh': 'SC', 'zh-cn': 'SC', 'zh_cn': 'SC',
    'zh-hans': 'SC' };
  function browserLanguage(tag) {
    var parts = String(tag).toLowerCase().split(/[-_]/);
    if (parts[0] === 'en') return 'EN';
    if (parts[0] !== 'zh') return null;
    for (var i = 1; i < parts.length; ++i) {
      if (['hant', 'tw', 'hk', 'mo'].indexOf(parts[i]) >= 0) return null;
    }
    return 'SC';
  }
  // Between the two, the language the game last showed (the player's choice on its settings
  // panel), so the page speaks it before the game starts. Only ?lang= overrides the game's
  // stored choice (--lang); the others reach it as the system's language (--system-lang).
  var lastShownKey = 'brickball-language';
  var asked = gameNames[(query.get('lang') || '').toLowerCase()] || null;
  var lang = asked;
  try {
    var shown = localStorage.getItem(lastShownKey);
    if (!lang && (shown === 'EN' || shown === 'SC')) lang = shown;
  } catch (e) { /* no local storage: the browser's languages */ }
  (navigator.languages && navigator.languages.length ? navigator.languages
    : [navigator.language || '']).forEach(function (tag) {
    lang = lang || browserLanguage(tag);
  });
  lang = lang || 'EN';
  // The page's own texts; {name} is filled in.
  var texts = {
    EN: {
      loading: 'Loading…',
      loadingShare: 'Loading… {percent} %',
      turn: 'Turn the phone upright to play',
      noWasm: 'This browser cannot run WebAssembly, which the game needs. ' +
        'Open the page in a current browser.',
      noWebGL: 'This browser has no WebGL (or it is switched off), which the game draws with. ' +
        'Switch on hardware acceleration or open the page in another browser.',
      stopped: 'The game stopped: {what} Reload the page to play again.',
      closed: 'The game was closed. Reload the page to play again.',
      download: 'Part of the game ({file}) could not be downloaded. ' +
        'Check the connection and reload the page.'
    },
    SC: {
      loading: '正在加载…',
      loadingShare: '正在加载… {percent}%',
      turn: '请把手机竖过来玩',
      noWasm: '这个浏览器无法运行游戏所需的 WebAssembly。请用新版浏览器打开本页。',
      noWebGL: '这个浏览器没有游戏绘图所需的 WebGL（或已关闭）。请打开硬件加速，或换一个浏览器打开本页。',
      stopped: '游戏停止了：{what} 请重新加载本页再玩。',
      closed: '游戏已关闭。请重新加载本页再玩。',
      download: '游戏的一部分（{file}）下载失败。请检查网络连接，然后重新加载本页。'
    }
  };
  function t(key, values) {
    return texts[lang][key].replace(/\{(\w+)\}/g, function (all, name) {
      return values && name in values ? values[name] : all;
    });
  }
  document.documentElement.lang = lang === 'SC' ? 'zh-Hans' : 'en';
  loadingText.textContent = t('loading');
  document.getElementById('turn').textContent = t('turn');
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
    fail(t('noWasm'));
    return;
  }
  var probe = document.createElement('canvas');
  if (!(probe.getContext('webgl') || probe.getContext('experimental-webgl'))) {
    fail(t('noWebGL'));
    return;
  }

  // The game's command line: the language above; ?verbose shows the log's info lines in the
  // console too (at the info level), as --verbose does on a terminal; ?autoplay=SEED lets the
  // bot play from game SEED on without end (a touch takes over), as --autoplay --seed SEED does
  // in a window, and with &hurry it hurries every shot with >>, as --hurry does.
  var args = [asked ? '--lang' : '--system-lang', lang];
  if (query.has('verbose')) args.push('--verbose');
  if (query.has('autoplay')) {
    args.push('--autoplay');
    var seed = query.get('autoplay');
    if (/^\d+$/.test(seed)) args.push('--seed', seed);
    if (query.has('hurry')) args.push('--hurry');
  }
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
  // (which copies it), and the folder goes to IndexedDB too. A hidden page also opens the game's
  // pause panel (web/page_life.cpp), which the player finds on coming back, and its sound stops
  // until then: a browser would go on playing it in the background.
  function leaving() {
    if (running) {
      try { Module.ccall('bb_persist', null, [], []); } catch (e) { running = false; }
    }
    persist();
  }
  var soundWasOn = false;
  function audioContext() {
    var sdl = Module.SDL2;
    return sdl && sdl.audioContext && sdl.audioContext.state !== 'closed' ? sdl.audioContext
      : null;
  }
  document.addEventListener('visibilitychange', function () {
    var audio = audioContext();
    if (document.visibilityState === 'hidden') {
      if (running) {
        try { Module.ccall('bb_page_hidden', 'number', [], []); } catch (e) { running = false; }
      }
      persist();
      soundWasOn = !!audio && audio.state === 'running';
      if (audio) audio.suspend();
    } else if (audio && soundWasOn) {
      audio.resume();
    }
  });
  window.addEventListener('pagehide', leaving);

  function stopped(text) {
    fail(t('stopped', { what: text }));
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
      // The first frame is drawn in the next animation frame (its time, from the start of the
      // page's load, is kept for tests in window.bbFirstFrame); the music follows it, and then
      // the service worker keeps every file (the music too, from the browser's copy).
      requestAnimationFrame(function () {
        window.bbFirstFrame = performance.now();
        requestAnimationFrame(function () {
          fetchMusic(function () {
            if (document.readyState === 'complete') keepOffline();
            else window.addEventListener('load', keepOffline);
          });
        });
      });
    }],
    bbStored: stored,
    bbEnded: function () {
      running = false;
      persist();
      fail(t('closed'));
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
      // The data package reports "Downloading data... (done/total)": its share of the bar.
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        var done = Number(m[1]), total = Number(m[2]);
        progress('brickball.data', total > 0 ? Math.min(1, done / total) : 0);
      } else if (text && !files) {
        loadingText.textContent = t('loading');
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
        fail(t('download', { file: 'brickball.wasm' }));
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
    loadingText.textContent = t('loadingShare', { percent: Math.floor(percent) });
  }

  // The music, after the first frame: into the game's clip folder, then the game is told, and
  // the clips that wait for it start. Until then (or when it cannot be had) the game plays
  // without music; the effects sound all along.
  function fetchMusic(then) {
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
      if (then) then();
    });
  }

  // Browsers start sound only from a user's gesture: the first touch (or click or key) resumes
  // the game's audio output.
  function resumeAudio() {
    var audio = audioContext();
    if (audio && audio.state !== 'running') audio.resume();
  }
  ['touchend', 'pointerup', 'keydown'].forEach(function (type) {
    window.addEventListener(type, resumeAudio, { capture: true, passive: true });
  });

  // The game's state as JSON, for tests and tools: {"score":N,"best":N,"paused":bool}.
  function publishState() {
    try {
      var text = Module.ccall('bb_page_state', 'string', [], []);
      if (text !== stateOut.textContent) {
        stateOut.textContent = text;
        var shownNow = JSON.parse(text).lang;
        if (shownNow) localStorage.setItem(lastShownKey, shownNow);
      }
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
    s.onerror = function () { fail(t('download', { file: src })); };
    document.body.appendChild(s);
  }

  // Offline play (web/sw.js): once the game runs, the service worker is registered, and it
  // keeps every file of this version in the browser's cache. Where there is none (a browser
  // without service workers, or a page not served from https:// or this machine), the page
  // needs the network at every start, as before.
  var workers = navigator.serviceWorker;
  function keepOffline() {
    if (!workers) return;
    workers.register('sw.js', { updateViaCache: 'none' }).catch(function (e) {
      console.warn('Brickball: the game is not kept for offline play: ' + e);
    });
    // A cache that the browser may not drop to make room.
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist();
  }
  // A page served by the service worker starts with its version; when a newer one waits,
  // installed whole, the page asks it to take over first, and reloads as the newer version when
  // it does (the worker says "stay" while another page of the game runs the older one). The
  // page reloads too if its version is ever replaced while it runs, so it never goes on with a
  // mix of both.
  function startCurrentVersion(start) {
    if (!workers || !workers.controller) return start();
    var started = false, reloading = false;
    function go() {
      if (!started) { started = true; start(); }
    }
    workers.addEventListener('controllerchange', function () {
      if (!reloading) { reloading = true; location.reload(); }
    });
    workers.addEventListener('message', function (e) { if (e.data === 'stay') go(); });
    workers.startMessages();
    workers.getRegistration().then(function (reg) {
      if (reg && reg.waiting) {
        reg.waiting.postMessage('take-over');
        setTimeout(go, 3000);
      } else {
        go();
      }
    }, go);
  }
  startCurrentVersion(function () {
    progress('brickball.js', 0);
    load('brickball-data.js');
    load('brickball.js');
  });
})();
