// The browser build's test: Debian's Chromium, headless, driven by puppeteer-core (which
// downloads no browser). It serves the built page (tools/web/serve.py), then:
//   - the bot plays one song on WebGL after a touch on the page, and the page reports its result;
//   - a hidden page pauses the run and its sound; shown again, the run waits on its pause panel
//     and goes on in step with the music after RESUME;
//   - the game's web requests through the browser's fetch: a body and its progress, an HTTP
//     error, the connect/whole/low-speed limits, an abort, file URLs;
//   - the song list and a run are drawn as the desktop's golden images show them;
//   - touch gestures (tap, drag to steer, flick the list) given to the browser as touch events
//     leave the same picture as the desktop program given the same gestures (--input);
//   - a reload keeps the high score and a like.
// It prints the measurements (first frame, frame times, heard clock) and a closing line
// "N passed, N failed". usage: node browser_test.mjs OUT_DIR [--keep DIR] [--only WORDS]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const out = path.resolve(process.argv[2] || path.join(root, 'build-web/out'));
const keepArg = process.argv.indexOf('--keep');
const work = keepArg > 0 ? path.resolve(process.argv[keepArg + 1])
                         : fs.mkdtempSync(path.join(os.tmpdir(), 'pitchrun-web-'));
fs.mkdirSync(work, { recursive: true });
const chromium = ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find(f => fs.existsSync(f));
const W = 360, H = 640; // the golden images' size
const LIKE = { x: 255, y: 243 }; // the first song's like button on the song list
const RESUME = { x: 180, y: 286 }; // the pause panel's resume button

let passed = 0, failed = 0;
const measures = {};
const onlyArg = process.argv.indexOf('--only');
const only = onlyArg > 0 ? process.argv[onlyArg + 1] : '';
async function check(name, fn) {
  if (only && !name.includes(only)) return;
  const began = Date.now();
  try {
    await fn();
    passed++;
    console.log(`ok   ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.stack || e}`);
  }
}
function expect(cond, what) { if (!cond) throw new Error(what); }

// ---- Images: the share of pixels that differ noticeably, and the mean difference.
function readPng(file) { return PNG.sync.read(fs.readFileSync(file)); }
function compare(a, b) {
  expect(a.width === b.width && a.height === b.height,
         `sizes differ: ${a.width}x${a.height} against ${b.width}x${b.height}`);
  let sum = 0, off = 0;
  const n = a.width * a.height;
  for (let i = 0; i < n; i++) {
    let d = 0;
    for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(a.data[i * 4 + c] - b.data[i * 4 + c]));
    sum += d;
    if (d > 48) off++;
  }
  return { mean: sum / n, off: off / n };
}
// Renderers differ in edges and filtering, not in what they show: a few percent of pixels may
// differ, the picture as a whole barely.
function expectLike(shot, reference, label, tolerance = { off: 0.06, mean: 8 }) {
  const r = compare(readPng(shot), readPng(reference));
  measures[`image ${label}`] = `${(r.off * 100).toFixed(2)}% pixels off, mean ${r.mean.toFixed(2)}`;
  expect(r.off <= tolerance.off && r.mean <= tolerance.mean,
         `${label}: ${(r.off * 100).toFixed(2)}% of pixels differ, mean difference ` +
         `${r.mean.toFixed(2)} (allowed ${tolerance.off * 100}%, ${tolerance.mean}); see ${shot}`);
}

// ---- The desktop program's picture of the same moment (its own screenshot mode).
function desktopShot(name, data, args) {
  const dir = path.join(work, `desktop-${name}`);
  fs.rmSync(dir, { recursive: true, force: true });
  const env = { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' };
  const program = path.join(root, 'build/pitchrun');
  if (data === 'played')
    spawnSync(program, ['--headless', '--data-dir', dir, '--seed', '1'], { env, stdio: 'ignore' });
  const file = path.join(work, `desktop-${name}.png`);
  const r = spawnSync(program, ['--data-dir', dir, '--seed', '1', '--window', `${W}x${H}`,
                                '--screenshot', file, ...args], { env, encoding: 'utf8' });
  expect(r.status === 0, `desktop screenshot ${name}: ${r.stderr}`);
  return file;
}

// ---- The page.
const server = spawn('/usr/bin/python3', [path.join(root, 'tools/web/serve.py'), out, '--port',
                                          '0', '--bind', '127.0.0.1', '--quiet', '--test-routes']);
const base = await new Promise((resolve, reject) => {
  let text = '';
  server.stderr.on('data', d => {
    text += d;
    const m = /at (http:\/\/[^ ]+)\/pitchrun.html/.exec(text);
    if (m) resolve(m[1]);
  });
  server.on('exit', () => reject(new Error('the server ended: ' + text)));
});

const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              '--enable-unsafe-swiftshader', '--use-fake-ui-for-media-stream'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: chromium, userDataDir: fs.mkdtempSync(path.join(work, 'profile-')), args,
  headless: true,
});

async function open(context, query) {
  const page = await context.newPage();
  await page.setViewport({ width: W, height: H, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  page.on('pageerror', e => console.log('  page error:', e.message));
  page.on('console', m => { if (m.type() === 'error') console.log('  page:', m.text()); });
  await page.goto(`${base}/pitchrun.html${query}`);
  await page.waitForFunction(() => window.pitchrun && (pitchrun.frame > 0 || pitchrun.ended),
                             { timeout: 60000 });
  const error = await page.evaluate(() => pitchrun.error);
  expect(!error, `the page ended: ${error}`);
  if (process.env.WEB_TEST_VERBOSE)
    console.log(`  opened ${query}:`, await page.evaluate(() => JSON.stringify({
      record: pitchrun.record(0), files: FS.readdir('/data').filter(n => n[0] !== '.')
        .map(n => `${n}:${FS.stat('/data/' + n).size}`) })));
  return page;
}
// Waits until the page has saved its data folder (a tab closed in the middle of a save keeps
// the save before it).
async function closeSaved(page) {
  await page.waitForFunction(() => pitchrun.saved(), { timeout: 10000 });
  await page.close();
}
async function waitFrame(page, n) {
  await page.waitForFunction(n => pitchrun.frame >= n || pitchrun.ended, { timeout: 120000 }, n);
}
async function shoot(page, file) {
  await page.screenshot({ path: file, clip: { x: 0, y: 0, width: W, height: H } });
  return file;
}

// Touch events as the browser gets them from a finger, in the desktop script's terms: frames,
// positions as fractions of the screen from the bottom left. Each frame's events go in before
// the page is moved on by that frame.
async function playGestures(page, cdp, events, untilFrame) {
  const at = new Map();
  const add = (f, e) => { if (!at.has(f)) at.set(f, []); at.get(f).push(e); };
  const px = p => ({ x: p[0] * W, y: (1 - p[1]) * H });
  for (const e of events) {
    if (e.tap) {
      add(e.frame, { type: 'touchStart', p: px(e.tap) });
      add(e.frame + 1, { type: 'touchEnd', p: px(e.tap) });
    } else {
      add(e.frame, { type: 'touchStart', p: px(e.from) });
      for (let i = 1; i <= e.steps; i++) {
        const t = i / e.steps;
        add(e.frame + i, { type: 'touchMove', p: px([e.from[0] + (e.to[0] - e.from[0]) * t,
                                                     e.from[1] + (e.to[1] - e.from[1]) * t]) });
      }
      add(e.frame + e.steps + 1, { type: 'touchEnd', p: px(e.to) });
    }
  }
  let frame = await page.evaluate(() => pitchrun.frame);
  while (frame < untilFrame) {
    for (const e of at.get(frame + 1) || [])
      await cdp.send('Input.dispatchTouchEvent', {
        type: e.type,
        touchPoints: e.type === 'touchEnd' ? [] : [{ x: e.p.x, y: e.p.y, id: 1 }],
      });
    frame = await page.evaluate(() => pitchrun.advance(1));
  }
}
function scriptText(events) {
  return events.map(e => e.tap ? `tap@${e.frame}:${e.tap.join(',')}`
    : `drag@${e.frame}:${e.from.join(',')}>${e.to.join(',')}/${e.steps}`).join(';');
}
async function gestureCase(context, name, events, atFrame) {
  const held = events[0].frame - 1;
  const page = await open(context, `?fixed=1&seed=1&hold=${held}`);
  await waitFrame(page, held);
  const cdp = await page.createCDPSession();
  await playGestures(page, cdp, events, atFrame);
  const shot = await shoot(page, path.join(work, `web-${name}.png`));
  const lost = await page.evaluate(() => pitchrun.contextLost);
  // The page itself must not have moved under the gesture (a browser's own scroll or zoom).
  const view = await page.evaluate(() => ({
    scroll: [scrollX, scrollY], viewport: [visualViewport.offsetLeft, visualViewport.offsetTop,
                                           visualViewport.scale],
    canvas: [Module.canvas.getBoundingClientRect().x, Module.canvas.getBoundingClientRect().y] }));
  await page.close();
  expect(!lost, `${name}: the canvas lost its WebGL context ${lost} times`);
  expect(JSON.stringify(view) === JSON.stringify({ scroll: [0, 0], viewport: [0, 0, 1], canvas: [0, 0] }),
         `${name}: the page moved under the gesture: ${JSON.stringify(view)}`);
  return shot;
}

const played = await browser.createBrowserContext(); // one visitor: plays first, then comes back
const fresh = () => browser.createBrowserContext();  // a first visit each time

const pct = (a, q) => { const s = a.slice().sort((x, y) => x - y); return s[Math.floor(q * (s.length - 1))]; };
const ms = (a, scale = 1) => `${(pct(a, 0.5) * scale).toFixed(2)} / ${(pct(a, 0.99) * scale).toFixed(2)}`;

// The bot plays on WebGL, which SwiftShader in headless Chromium holds at 25-50 ms frames of
// uneven length: the bot and the run step by the clock, so such frames are fair to it as to a
// person. SDL's software renderer (a canvas) is measured beside it.
await check('the bot plays one song after a touch, and the page reports the result', async () => {
  const page = await open(played, '?autoplay=1&seed=1&trace=1');
  measures['time to first frame (ms)'] = Math.round(await page.evaluate(() => pitchrun.firstFrameMs));
  await page.touchscreen.tap(W / 2, H / 2); // the loading scene's tap: sound may start now
  await page.waitForFunction(() => pitchrun.results.length > 0 || pitchrun.ended,
                             { timeout: 300000, polling: 500 });
  const state = await page.evaluate(() => ({
    results: pitchrun.results, error: pitchrun.error, audio: Module.SDL2 && Module.SDL2.audioContext
      && Module.SDL2.audioContext.state, frames: pitchrun.frameTimes.slice(), steps: pitchrun.stepTimes.slice(),
    synced: pitchrun.synced,
    timeErrors: pitchrun.trace.filter(e => e.event === 'beat').map(e => e.TimeError),
  }));
  expect(!state.error, state.error);
  expect(/^song 0 ".*": won, score [1-9]/.test(state.results[0]),
         `result: ${state.results[0]} (frames p50/p99/longest ${ms(state.frames)} / ` +
         `${Math.max(...state.frames).toFixed(1)} ms)`);
  expect(state.audio === 'running', `the sound did not start after the touch (${state.audio})`);
  measures['result'] = state.results[0];
  measures['WebGL, the bot\'s run: frame interval p50/p99 (longest) (ms)'] =
    `${ms(state.frames)} (${Math.max(...state.frames).toFixed(1)})`;
  measures['WebGL, the bot\'s run: game step p50/p99 (ms)'] = ms(state.steps, 1000);
  const abs = state.timeErrors.map(Math.abs);
  measures['heard clock minus runner, median / p99 of |error| (ms)'] = ms(abs, 1000) +
    ` (median signed ${(pct(state.timeErrors, 0.5) * 1000).toFixed(2)}, ${abs.length} beats)`;
  measures['data folder saves'] = state.synced;
  expect(state.synced > 0, 'the data folder was never saved');
  await closeSaved(page);
});

await check('software canvas frames: the run draws on the page for ten seconds', async () => {
  const context = await fresh();
  const page = await open(context, '?seed=1&software=1');
  await page.touchscreen.tap(W / 2, H / 2);
  await new Promise(r => setTimeout(r, 2000));
  await page.touchscreen.tap(W / 2, H / 2); // the run's own tap to play
  const from = await page.evaluate(() => pitchrun.frameTimes.length);
  await new Promise(r => setTimeout(r, 10000));
  const t = await page.evaluate(n => ({ f: pitchrun.frameTimes.slice(n), s: pitchrun.stepTimes.slice(n) }), from);
  expect(t.f.length > 100, `only ${t.f.length} frames in ten seconds`);
  measures['software canvas: frame interval p50/p99 (ms)'] = ms(t.f);
  measures['software canvas: game step p50/p99 (ms)'] = ms(t.s, 1000);
  await context.close();
});

await check('the canvas fills a portrait phone screen at its pixel ratio', async () => {
  const context = await fresh();
  const page = await context.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.goto(`${base}/pitchrun.html?seed=1`);
  await page.waitForFunction(() => window.pitchrun && pitchrun.frame > 10, { timeout: 60000 });
  const c = await page.evaluate(() => {
    const r = Module.canvas.getBoundingClientRect();
    const manifest = document.querySelector('link[rel=manifest]').href;
    return { w: Module.canvas.width, h: Module.canvas.height, cssW: r.width, cssH: r.height,
             scrollable: document.documentElement.scrollHeight > innerHeight, manifest };
  });
  expect(c.w === 1170 && c.h === 2532, `canvas ${c.w}x${c.h}, not 1170x2532`);
  expect(c.cssW === 390 && c.cssH === 844 && !c.scrollable, `canvas shown at ${c.cssW}x${c.cssH}`);
  const manifest = await (await fetch(c.manifest)).json();
  expect(manifest.orientation === 'portrait' && manifest.icons.length === 2, 'manifest');
  for (const icon of manifest.icons) {
    const png = PNG.sync.read(Buffer.from(await (await fetch(new URL(icon.src, c.manifest))).arrayBuffer()));
    expect(`${png.width}x${png.height}` === icon.sizes, `icon ${icon.src} is ${png.width}x${png.height}`);
  }
  await context.close();
});

await check('a hidden page pauses the run and its sound', async () => {
  const context = await fresh();
  const page = await open(context, '?autoplay=1&seed=1&trace=1&software=1');
  await page.touchscreen.tap(W / 2, H / 2);
  await page.waitForFunction(() => pitchrun.trace.filter(e => e.event === 'beat').length >= 3,
                             { timeout: 60000 });
  // The browser hides the page (another tab, the home button, a locked screen).
  const setHidden = hidden => page.evaluate(hidden => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true,
                                                         get: () => hidden ? 'hidden' : 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const count = () => page.evaluate(() => ({
    beats: pitchrun.trace.filter(e => e.event === 'beat').length, frame: pitchrun.frame,
    audio: Module.SDL2.audioContext.state }));
  await setHidden(true);
  const hidden = await count();
  await new Promise(r => setTimeout(r, 1500));
  const later = await count();
  expect(later.audio !== 'running', `the sound played on while hidden (${later.audio})`);
  expect(later.frame <= hidden.frame + 1 && later.beats === hidden.beats,
         `the run went on while hidden: ${later.frame - hidden.frame} frames, ` +
         `${later.beats - hidden.beats} beats`);
  // Shown again: the run waits on its pause panel, as after a lost focus on the desktop; the
  // page draws (and the sound is back) but no beat passes until the player resumes.
  await setHidden(false);
  await new Promise(r => setTimeout(r, 1500));
  const shown = await count();
  expect(shown.audio === 'running', `the sound did not come back (${shown.audio})`);
  expect(shown.frame > later.frame + 30, `the page did not draw after it was shown: ${JSON.stringify([later, shown])}`);
  expect(shown.beats === later.beats, `the run went on by itself: ${JSON.stringify([later, shown])}`);
  expectLike(await shoot(page, path.join(work, 'web-paused.png')),
             path.join(root, 'tests/golden/pause_panel.png'), 'pause panel',
             { off: 0.2, mean: 20 }); // the run behind the panel is elsewhere than the golden's
  await page.touchscreen.tap(RESUME.x, RESUME.y);
  await page.waitForFunction(n => pitchrun.trace.filter(e => e.event === 'beat').length >= n + 8,
                             { timeout: 30000 }, shown.beats);
  // The music went on where it had stopped: the run's beats after the pause are in step.
  const after = await page.evaluate(n => pitchrun.trace.filter(e => e.event === 'beat').slice(n)
    .map(e => Math.abs(e.TimeError)), shown.beats);
  measures['after a hidden page: |heard clock minus runner| median / max (ms)'] =
    `${(pct(after, 0.5) * 1000).toFixed(2)} / ${(Math.max(...after) * 1000).toFixed(2)}`;
  expect(Math.max(...after) < 0.05, `the run is out of step with the music after the pause: ${after}`);
  await context.close();
});

// The game's web requests go through the browser's fetch (backends/web/fetch_web_request.cpp);
// the page's script drives that transport (pitchrun.request) against the test routes of the
// local server and reads what the game would see of each request.
await check('web requests through the browser: body, progress, HTTP errors, limits, abort', async () => {
  const context = await fresh();
  const page = await open(context, '?seed=1');
  const run = (url, limits = {}, abortAfterMs = -1) => page.evaluate(async (url, limits, abortAfterMs) => {
    const r = pitchrun.request(url, limits);
    const began = performance.now(), seen = [];
    for (;;) {
      const s = r.state();
      seen.push(s);
      const ms = performance.now() - began;
      if (s.done) {
        // Nothing changes once done (an aborted transfer's late end included).
        await new Promise(res => setTimeout(res, abortAfterMs >= 0 ? 3500 : 200));
        return { final: s, later: r.state(), seen, ms };
      }
      if (abortAfterMs >= 0 && ms > abortAfterMs) r.abort();
      if (ms > 20000) return { final: s, seen, ms, stuck: true };
      await new Promise(res => setTimeout(res, 15));
    }
  }, url, limits, abortAfterMs);
  const dripSum = n => { let sum = 0; for (let i = 0; i < n; i++) sum += i % 251; return sum; };
  const same = (a, b) => JSON.stringify({ ...a, active: 0 }) === JSON.stringify({ ...b, active: 0 });

  // A body in pieces: all of it, with the progress growing below 1 on the way.
  const N = 300000;
  if (process.env.WEB_TEST_VERBOSE) page.on('console', m => console.log('  console:', m.text()));
  let r = await run(`${base}/test/drip?bytes=${N}&chunks=6&ms=150`);
  expect(!r.stuck && r.final.error === '' && r.final.code === 200, `drip: ${JSON.stringify(r.final)}`);
  expect(r.final.size === N && r.final.sum === dripSum(N) && r.final.progress === 1 &&
         r.final.received === N && r.final.length === N, `drip body: ${JSON.stringify(r.final)}`);
  const partial = r.seen.filter(s => !s.done && s.progress > 0 && s.progress < 1);
  expect(partial.length >= 2 && partial.every(s => s.length === N && s.received > 0 && s.received < N),
         `no progress on the way: ${JSON.stringify(r.seen.map(s => s.progress))}`);
  expect(r.seen.every((s, i) => i === 0 || s.progress >= r.seen[i - 1].progress),
         `the progress went back: ${JSON.stringify(r.seen.map(s => s.progress))}`);
  expect(r.seen[0].done === false, 'done in the frame it was made in');
  measures['fetch: 300 kB in 6 pieces, states seen on the way'] = partial.length;

  // An HTTP error keeps its status line and code, and is not a success.
  r = await run(`${base}/no-such-file.bin`);
  expect(/^HTTP\/1\.1 404 /.test(r.final.error) && r.final.code === 404 && r.final.progress < 1,
         `404: ${JSON.stringify(r.final)}`);

  // The limits, as the desktop's transport keeps them.
  const limits = [
    { what: 'no answer within the connect timeout', url: '/test/stall?ms=4000',
      limits: { connectTimeout: 0.5 }, error: /^Connection timed out after \d+ milliseconds$/ },
    { what: 'the whole transfer past its timeout', url: '/test/drip?bytes=20000&chunks=20&ms=200',
      limits: { timeout: 1 }, error: /^Operation timed out after \d+ milliseconds with \d+ bytes received$/ },
    { what: 'a body slower than the low-speed limit', url: '/test/drip?bytes=20000&chunks=20&ms=200',
      limits: { lowSpeedTime: 1, lowSpeedBytes: 1000000 }, error: /^Operation too slow\. / },
  ];
  for (const c of limits) {
    r = await run(base + c.url, c.limits);
    expect(c.error.test(r.final.error) && r.ms < 3000, `${c.what}: ${JSON.stringify(r.final)} after ${r.ms} ms`);
    expect(same(r.later, r.final), `${c.what}: changed after done: ${JSON.stringify(r.later)}`);
  }

  // An abort ends the request at once, and the transfer's own end later changes nothing.
  r = await run(`${base}/test/stall?ms=1500`, {}, 200);
  expect(r.final.error === 'Request aborted' && r.ms < 1000, `abort: ${JSON.stringify(r.final)} after ${r.ms} ms`);
  expect(same(r.later, r.final) && r.later.size === 0, `after the abort: ${JSON.stringify(r.later)}`);

  // File URLs read the game's own folders only.
  r = await run('file:///app/assets/StreamingAssets/demo_warmup.bin');
  expect(r.final.error === '' && r.final.size > 0 && r.final.progress === 1, `file: ${JSON.stringify(r.final)}`);
  r = await run('file:///etc/passwd');
  expect(/^File URL outside/.test(r.final.error), `file outside: ${JSON.stringify(r.final)}`);
  await context.close();
});

await check('a reload keeps the high score and a like', async () => {
  let page = await open(played, '?seed=1');
  await waitFrame(page, 240); // the song list
  const before = await page.evaluate(() => pitchrun.record(0));
  expect(before.highScore > 0, `no high score after the run: ${JSON.stringify(before)}`);
  await shoot(page, path.join(work, 'web-list-before-like.png'));
  // The first song's like button, at the right of its row.
  await page.touchscreen.tap(LIKE.x, LIKE.y);
  await page.waitForFunction(() => pitchrun.record(0).like, { timeout: 10000 });
  await closeSaved(page);
  page = await open(played, '?seed=1');
  const after = await page.evaluate(() => pitchrun.record(0));
  expect(after.like, `the like is gone after the reload: ${JSON.stringify(after)}`);
  expect(after.highScore === before.highScore,
         `high score ${before.highScore} became ${after.highScore}`);
  await page.close();
});

await check('the song list and a run look as on the desktop', async () => {
  let page = await open(played, '?fixed=1&seed=1&hold=240');
  await waitFrame(page, 240);
  expectLike(await shoot(page, path.join(work, 'web-song_list.png')),
             desktopShot('song_list', 'played', ['--at-frame', '240']), 'song list');
  await page.close();
  const context = await fresh();
  page = await open(context, '?fixed=1&seed=1&hold=320');
  await waitFrame(page, 320);
  expectLike(await shoot(page, path.join(work, 'web-run_start.png')),
             path.join(root, 'tests/golden/run_start.png'), 'run start');
  await context.close();
});

await check('touch gestures give the same outcome as on the desktop', async () => {
  const cases = [
    // The run's tap to start, then a drag to steer right.
    { name: 'tap_and_steer', data: 'fresh', at: 420,
      events: [{ frame: 330, tap: [0.5, 0.5] }, { frame: 360, from: [0.5, 0.2], to: [0.8, 0.2], steps: 12 }] },
    // The song list dragged, and flicked.
    { name: 'list_drag', data: 'played', at: 300,
      events: [{ frame: 240, from: [0.5, 0.3], to: [0.5, 0.7], steps: 20 }] },
    { name: 'list_flick', data: 'played', at: 320,
      events: [{ frame: 240, from: [0.5, 0.25], to: [0.5, 0.75], steps: 4 }] },
  ];
  for (const c of cases) {
    const context = c.data === 'played' ? played : await fresh();
    const shot = await gestureCase(context, c.name, c.events, c.at);
    const desktop = desktopShot(c.name, c.data, ['--input', scriptText(c.events), '--at-frame', String(c.at)]);
    expectLike(shot, desktop, c.name);
    if (context !== played) await context.close();
  }
});

await browser.close();
server.kill();
console.log('\nmeasurements:');
for (const [k, v] of Object.entries(measures)) console.log(`  ${k}: ${v}`);
console.log(`\nimages in ${work}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
