// The page's side of the browser build (prepended to pitchrun.js): the persistent folder, the
// sound's unlocking, the page's visibility, and what a test reads (Module.pitchrun).
if (typeof window === 'object' && typeof document === 'object') (function () {
  'use strict';
  const dataFolder = '/data';
  const page = {
    results: [],     // one line per run the bot finished
    trace: [],       // the run's events (with &trace=1), parsed
    frame: 0,        // the last frame shown
    stepTimes: [],   // seconds the game's part of each frame took
    frameTimes: [],  // milliseconds between animation frames
    startedAt: performance.now(),
    firstFrameMs: -1, // from the page's start to the first frame shown
    ended: false,
    error: '',
    synced: 0,       // saves of the persistent folder completed
    audioUnlocked: false,
  };
  let lastFrameAt = 0;
  function result(line) { page.results.push(line); console.log('pitchrun: ' + line); }
  function frame(n, step) {
    const now = performance.now();
    if (page.firstFrameMs < 0) {
      page.firstFrameMs = now - page.startedAt;
      const status = document.getElementById('status');
      if (status) status.remove();
    } else {
      page.frameTimes.push(now - lastFrameAt);
    }
    lastFrameAt = now;
    page.frame = n;
    page.stepTimes.push(step);
    if (page.stepTimes.length > 100000) {
      page.stepTimes.splice(0, 50000);
      page.frameTimes.splice(0, 50000);
    }
  }
  function end(error) {
    page.ended = true;
    page.error = error;
    if (error) console.error('pitchrun: ' + error);
    save();
  }
  function trace(line) { if (page.trace.length < 200000) page.trace.push(JSON.parse(line)); }
  Module.pitchrun = { result: result, frame: frame, end: end, trace: trace };
  page.advance = function (n) { return Module._pitchrun_advance(n); };
  page.record = function (song) {
    const [high, like, rank, ended] = UTF8ToString(Module._pitchrun_song_record(song)).split(' ');
    return { highScore: +high, like: like === '1', rank: +rank, firstRunEnded: ended === '1' };
  };
  // A web request through the game's own transport: limits in seconds (missing: the game's
  // defaults); state() is what the game sees of it.
  page.request = function (url, limits) {
    const l = limits || {};
    const n = v => (v === undefined ? -1 : v);
    const id = ccall('pitchrun_request_start', 'number', ['string', 'number', 'number', 'number', 'number'],
                     [url, n(l.timeout), n(l.connectTimeout), n(l.lowSpeedTime), n(l.lowSpeedBytes)]);
    return {
      state: function () { return JSON.parse(UTF8ToString(Module._pitchrun_request_state(id))); },
      abort: function () { Module._pitchrun_request_abort(id); },
    };
  };
  window.pitchrun = page;

  // ---- The persistent folder: IndexedDB behind the page's file system. Loaded before the
  // game starts; saved right after every change (a settings commit, an event logged: the
  // writes of one frame go in one save), and again when the page is hidden or closed.
  let saving = false, again = false, timer = 0;
  page.saved = function () { return !saving && !again && !timer; };
  function save() {
    if (typeof FS === 'undefined' || !FS.syncfs) return;
    if (saving) { again = true; return; }
    saving = true;
    FS.syncfs(false, function (err) {
      saving = false;
      if (err) console.error('pitchrun: cannot save the data folder: ' + err);
      else page.synced++;
      if (again) { again = false; save(); }
    });
  }
  // A save stores the files whose time differs from the saved copy's, and the file system keeps
  // times in milliseconds: a file written again within the millisecond of its last save would
  // keep its old time and never be saved (a database saved without the pages of its last
  // checkpoint loses commits at the next load). Every change gets a time of its own, later
  // than any before it.
  let lastStamp = 0;
  function stamp(path) {
    let node;
    try { node = FS.lookupPath(path).node; } catch (e) { return; } // removed
    lastStamp = Math.max(Date.now(), lastStamp + 1);
    node.timestamp = lastStamp;
  }
  function changed(path, written) {
    if (typeof path !== 'string' || path.indexOf(dataFolder + '/') !== 0) return;
    if (written) stamp(path);
    if (!timer) timer = setTimeout(function () { timer = 0; save(); }, 0);
  }
  function watch(name, pathOf, written) {
    const original = FS[name];
    FS[name] = function () {
      const out = original.apply(this, arguments);
      try { changed(pathOf.apply(null, arguments), written); } catch (e) { /* not a path */ }
      return out;
    };
  }
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(dataFolder);
    FS.mount(IDBFS, {}, dataFolder);
    watch('write', function (stream) { return stream.path; }, true);
    watch('close', function (stream) { return stream.path; });
    watch('rename', function (from, to) { return to; }, true);
    watch('unlink', function (path) { return path; });
    watch('ftruncate', function (fd) { const s = FS.getStream(fd); return s && s.path; }, true);
    watch('mkdir', function (path) { return path; });
    watch('rmdir', function (path) { return path; });
    addRunDependency('pitchrun-data');
    FS.syncfs(true, function (err) {
      if (err) console.error('pitchrun: cannot load the data folder: ' + err);
      // A database's shared-memory index (-shm) is written through a memory map, which the
      // saved copy does not follow: a stale index would hide the log's later commits. With no
      // connection open it is rebuilt from the log, so a saved one is dropped.
      for (const name of FS.readdir(dataFolder))
        if (/-shm$/.test(name)) FS.unlink(dataFolder + '/' + name);
      removeRunDependency('pitchrun-data');
    });
  });

  // ---- The canvas keeps its picture: the game leaves a frame in which nothing changed
  // undrawn, so the WebGL canvas must hold the last one drawn (by default a browser may clear
  // it once shown, and a page that is composited again shows an empty canvas).
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    if (this === Module.canvas && /^(webgl|webgl2|experimental-webgl)$/.test(type))
      attributes = Object.assign({}, attributes, { preserveDrawingBuffer: true });
    return getContext.call(this, type, attributes);
  };

  page.contextLost = 0;
  if (Module.canvas) Module.canvas.addEventListener('webglcontextlost', function () {
    page.contextLost++;
    console.error('pitchrun: the canvas lost its WebGL context');
  });

  // ---- Sound: browsers start audio suspended until the page is touched.
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  function unlock() {
    const ctx = audioContext();
    if (!ctx) return;
    if (ctx.state === 'suspended' && !document.hidden) ctx.resume();
    page.audioUnlocked = true;
  }
  for (const type of ['pointerdown', 'touchstart', 'touchend', 'mousedown', 'keydown'])
    window.addEventListener(type, unlock, { capture: true, passive: true });

  // ---- A hidden page: the game pauses itself (it is told as of a lost focus); the sound
  // stops with it and comes back when the page is shown, and the data folder is saved.
  document.addEventListener('visibilitychange', function () {
    const ctx = audioContext();
    if (document.hidden) {
      if (ctx && ctx.state === 'running') ctx.suspend();
      save();
    } else if (ctx && page.audioUnlocked) {
      ctx.resume();
    }
  });
  window.addEventListener('pagehide', save);
  window.addEventListener('contextmenu', function (e) { e.preventDefault(); });
})();
