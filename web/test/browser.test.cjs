// The page in Debian's Chromium, headless: it flies, shows sky and terrain at
// 4:3 with sharp scaling, steers by the arrows, ends on Esc and starts again
// afresh, and its test mode prints the native trace.
// Environment: FLYOVER_URL (the served page), FLYOVER_SITE (its folder), FLYOVER_NATIVE (folder with the
// native traces autopilot-3000.txt and keys-basic.txt), FLYOVER_KEYS (the key
// script), FLYOVER_ARTIFACTS (where screenshots go), PLAYWRIGHT_CORE (module
// path), CHROMIUM (the browser).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const env = name => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const url = env('FLYOVER_URL');
const native = env('FLYOVER_NATIVE');
const artifacts = env('FLYOVER_ARTIFACTS');
const { chromium } = require(env('PLAYWRIGHT_CORE'));

const nativeLines = file => fs.readFileSync(path.join(native, file), 'utf8').trimEnd().split('\n');
const autopilot = nativeLines('autopilot-3000.txt');
const lineOfPass = p => autopilot[p];  // line 0 is the world line

let browser, page;
const problems = [];   // page errors and console errors, for the last test
let requestsSinceReady = null;

before(async () => {
  const root = process.getuid && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: env('CHROMIUM'),
    headless: true,
    chromiumSandbox: !root,
    args: ['--headless', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-quic',
           ...(root ? ['--no-sandbox'] : [])],
  });
  page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.on('pageerror', e => problems.push(`page error: ${e.message}`));
  page.on('console', m => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('request', r => { if (requestsSinceReady) requestsSinceReady.push(r.url()); });
  fs.mkdirSync(artifacts, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
});

const state = () => page.evaluate(() => document.body.dataset.state);
const passes = () => page.evaluate(() => flyover.passes());
const stateLine = () => page.evaluate(() => flyover.stateLine());
const field = (line, name) => line.match(new RegExp(`\\b${name}=(\\S+)`))[1];

// What the canvas shows: the box of its non-black pixels, and within that box
// the share of sky-blue pixels in the top and bottom bands.
function canvasSummary() {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const at = (x, y) => 4 * (y * c.width + x);
    let x0 = c.width, x1 = -1, y0 = c.height, y1 = -1;
    for (let y = 0; y < c.height; ++y)
      for (let x = 0; x < c.width; ++x) {
        const i = at(x, y);
        if (d[i] + d[i + 1] + d[i + 2] > 30) {
          x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
        }
      }
    const band = (from, to) => {
      let blue = 0, n = 0;
      for (let y = Math.floor(from); y < to; ++y)
        for (let x = x0; x <= x1; ++x) {
          const i = at(x, y);
          if (d[i + 2] > d[i] + 40 && d[i + 2] > d[i + 1] + 40) ++blue;
          ++n;
        }
      return blue / n;
    };
    const h = y1 - y0 + 1;
    let sum = 0;
    for (let i = 0; i < d.length; i += 97) sum = (sum * 31 + d[i]) >>> 0;
    return { width: c.width, height: c.height, x0, x1, y0, y1,
             topBlue: band(y0, y0 + 0.1 * h), bottomBlue: band(y1 + 1 - 0.25 * h, y1 + 1), sum };
  });
}

test('the page flies: sky above, terrain below, 4:3 between black bars, 70 passes a second', async () => {
  await page.goto(url);
  await page.waitForSelector('body[data-state="flying"]');
  requestsSinceReady = [];
  await page.waitForFunction(() => flyover.passes() > 60);

  const s = await canvasSummary();
  const w = s.x1 - s.x0 + 1, h = s.y1 - s.y0 + 1;
  // The stage is wider than 4:3 here, so the picture fills its height with
  // black bars left and right, centred.
  assert.equal(h, s.height);
  assert.ok(Math.abs(w / h - 4 / 3) < 0.01, `picture ${w} x ${h} is not 4:3`);
  assert.ok(s.x0 > 0 && Math.abs(s.x0 - (s.width - 1 - s.x1)) <= 1, `bars ${s.x0} and ${s.width - 1 - s.x1}`);
  assert.ok(s.topBlue > 0.8, `top band ${s.topBlue} blue`);
  assert.ok(s.bottomBlue < 0.05, `bottom band ${s.bottomBlue} blue: no terrain`);
  await page.screenshot({ path: path.join(artifacts, 'flying.png') });

  // Pacing: 70.086 passes a second of wall time.
  const p0 = await passes(), t0 = Date.now();
  await page.waitForTimeout(3000);
  const rate = ((await passes()) - p0) / ((Date.now() - t0) / 1000);
  assert.ok(rate > 60 && rate < 77, `${rate.toFixed(1)} passes a second`);

  // Paced or not, the flight is the native one, pass for pass.
  const line = await stateLine();
  const p = Number(field(line, 'pass'));
  assert.ok(p <= 3000);
  assert.equal(line, lineOfPass(p));
});

test('sharp scaling: at a whole multiple each pixel is a block of one 8-bit level', async () => {
  // 1600 x 1200 is 5 x 6 times 320 x 200: nearest scaling only, no smoothing.
  await page.addStyleTag({ content: '#screen { width: 1600px !important; height: 1200px !important; inset: auto !important; }' });
  await page.waitForFunction(() => document.getElementById('screen').width === 1600);
  await page.waitForTimeout(100);
  const r = await page.evaluate(() => {
    const levels = new Set();
    // The 64 levels the C++ side can hand over (level_to_8bit in host/common/colour.h).
    for (let v = 0; v < 64; ++v) levels.add(Math.floor((v * 255 + 31) / 63));
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let offLevel = 0, offBlock = 0;
    for (let y = 0; y < c.height; ++y)
      for (let x = 0; x < c.width; ++x) {
        const i = 4 * (y * c.width + x);
        const j = 4 * ((y - (y % 6)) * c.width + (x - (x % 5)));
        for (let k = 0; k < 3; ++k) {
          if (!levels.has(d[i + k])) ++offLevel;
          if (d[i + k] !== d[j + k]) ++offBlock;
        }
      }
    return { width: c.width, height: c.height, offLevel, offBlock };
  });
  assert.deepEqual(r, { width: 1600, height: 1200, offLevel: 0, offBlock: 0 });
  await page.evaluate(() => document.querySelectorAll('style').forEach(s => s.remove()));
  await page.waitForFunction(() => document.getElementById('screen').width === 1000);
});

test('held arrows steer and the picture changes; keys do not reach the page', async () => {
  await page.evaluate(() => {
    window.seen = [];
    window.addEventListener('keydown', e => seen.push([e.code, e.defaultPrevented]));
  });
  const before = await canvasSummary();
  await page.keyboard.down('ArrowUp');
  await page.keyboard.down('ArrowLeft');
  await page.waitForTimeout(600);
  let line = await stateLine();
  assert.equal(field(line, 'fd'), '1', line);
  assert.equal(field(line, 'lt'), '1', line);
  assert.ok(Number(field(line, 'autom')) > 0, line);
  assert.notEqual((await canvasSummary()).sum, before.sum, 'the picture did not change');
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(300);
  line = await stateLine();
  assert.equal(field(line, 'lt'), '0', line);
  assert.equal(field(line, 'rt'), '1', line);
  await page.keyboard.up('ArrowRight');
  await page.keyboard.up('ArrowUp');
  await page.waitForTimeout(200);
  line = await stateLine();
  assert.deepEqual(['fd', 'lt', 'rt'].map(f => field(line, f)), ['0', '0', '0'], line);

  // A key held while the page loses focus is released.
  await page.keyboard.down('ArrowUp');
  await page.waitForTimeout(200);
  assert.equal(field(await stateLine(), 'fd'), '1');
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
  await page.waitForTimeout(200);
  assert.equal(field(await stateLine(), 'fd'), '0');
  await page.keyboard.up('ArrowUp');

  const seen = await page.evaluate(() => window.seen);
  const codes = new Set(seen.map(([code]) => code));
  for (const code of ['ArrowUp', 'ArrowLeft', 'ArrowRight']) assert.ok(codes.has(code), code);
  assert.ok(seen.every(([, prevented]) => prevented), JSON.stringify(seen));
  assert.equal(await page.evaluate(() => window.scrollY), 0);
});

test('the fullscreen button puts the stage in fullscreen and back', async () => {
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
  // The label follows the fullscreenchange event, which can come a frame later.
  await page.waitForFunction(() => document.querySelector('#fullscreen').textContent === 'Leave fullscreen',
    null, { timeout: 2000 }).catch(() => {});
  assert.equal(await page.textContent('#fullscreen'), 'Leave fullscreen');
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement);
});

test('Esc ends the run; Start again flies the same course from the start', async () => {
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-state="ended"]', { timeout: 2000 });
  assert.ok(await page.isVisible('text=The run has ended.'));
  const stopped = await passes();
  await page.waitForTimeout(300);
  assert.equal(await passes(), stopped, 'passes went on after Esc');
  await page.screenshot({ path: path.join(artifacts, 'ended.png') });

  await page.click('#again');
  await page.waitForSelector('body[data-state="flying"]');
  await page.waitForFunction(() => flyover.passes() > 30);
  assert.ok(!(await page.isVisible('text=The run has ended.')));
  const line = await stateLine();
  assert.equal(line, lineOfPass(Number(field(line, 'pass'))));
  assert.deepEqual(requestsSinceReady, [], 'requests after load');
});

test('test mode prints the native trace, with and without a key script', async () => {
  const keys = fs.readFileSync(env('FLYOVER_KEYS'), 'utf8');
  const runs = [
    { query: '?trace=3000', want: autopilot },
    { query: `?trace=1000&keys=${encodeURIComponent(keys)}`, want: nativeLines('keys-basic.txt') },
  ];
  for (const run of runs) {
    await page.goto(url + run.query);
    await page.waitForSelector('body[data-state="trace-done"]', { timeout: 60000 });
    const got = (await page.textContent('#trace')).trimEnd().split('\n');
    assert.equal(got.length, run.want.length, run.query.slice(0, 20));
    for (let i = 0; i < got.length; ++i) assert.equal(got[i], run.want[i], `line ${i + 1}`);
  }
  await page.goto(url + '?trace=10&keys=' + encodeURIComponent('5 down Nope\n'));
  await page.waitForSelector('body[data-state="trace-error"]');
  assert.match(await page.textContent('#status'), /^error: keys:1: /);
});

test('the page flies opened straight from disk', async () => {
  await page.goto('file://' + path.resolve(env('FLYOVER_SITE'), 'index.html'));
  await page.waitForSelector('body[data-state="flying"]');
  await page.waitForFunction(() => flyover.passes() > 10);
});

test('no page errors', () => {
  assert.deepEqual(problems, []);
});
