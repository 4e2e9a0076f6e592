// The page in Debian's Chromium, headless: it flies, shows sky and terrain at
// 4:3 with sharp scaling, steers by the arrows, ends on Esc and starts again
// afresh; its flights are kept as files and links and replay exactly, in the
// page and in the capture tool; its picture saves as the capture tool's PNG;
// touch and game controllers steer; and its test mode prints the native trace.
// Environment: FLYOVER_URL (the served page), FLYOVER_SITE (its folder), FLYOVER_NATIVE (folder with the
// native traces autopilot-3000.txt, keys-basic.txt and keys-20000.txt),
// FLYOVER_KEYS and FLYOVER_LONG_KEYS (their key scripts), FLYOVER_CAPTURE
// (the capture tool), FLYOVER_ARTIFACTS (where screenshots and downloads go),
// PLAYWRIGHT_CORE (module path), CHROMIUM (the browser).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');

const env = name => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const url = env('FLYOVER_URL');
const native = env('FLYOVER_NATIVE');
const artifacts = env('FLYOVER_ARTIFACTS');
const capture = env('FLYOVER_CAPTURE');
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
  page = await newPage();
  page.on('request', r => { if (requestsSinceReady) requestsSinceReady.push(r.url()); });
  fs.mkdirSync(artifacts, { recursive: true });
});

// A page in a context of its own (touch, a fake controller), watched for errors.
async function newPage(options = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, acceptDownloads: true,
                                             ...options });
  const p = await context.newPage();
  p.on('pageerror', e => problems.push(`page error: ${e.message}`));
  p.on('console', m => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  return p;
}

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
  // A whole number to JavaScript, but no count of passes.
  await page.goto(url + '?trace=1e300');
  await page.waitForSelector('body[data-state="trace-error"]');
  assert.match(await page.textContent('#status'), /^error: the number of passes must be a whole number/);
});

// The capture tool's trace of a key script, run until the script's Esc.
function captureTrace(keysFile) {
  return execFileSync(capture, ['--keys', keysFile, '--frames', '100000000', '--trace'],
                      { encoding: 'utf8', maxBuffer: 1 << 30 }).trimEnd().split('\n');
}
const lastOf = lines => lines[lines.length - 1];
async function download(p, click) {
  const [d] = await Promise.all([p.waitForEvent('download'), p.click(click)]);
  const file = path.join(artifacts, d.suggestedFilename());
  await d.saveAs(file);
  return file;
}

// An 8-bit palette PNG's pixels as RGB, and its size.
function decodePng(file) {
  const data = fs.readFileSync(file);
  assert.equal(data.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  let width, height, palette;
  const idat = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at), type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.deepEqual([...body.subarray(8, 13)], [8, 3, 0, 0, 0], 'not an 8-bit palette PNG');
    }
    if (type === 'PLTE') palette = body;
    if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rgb = Buffer.alloc(width * height * 3);
  const row = Buffer.alloc(width), prev = Buffer.alloc(width);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    for (let x = 0; x < width; ++x) {
      const v = raw[y * (width + 1) + 1 + x], a = x ? row[x - 1] : 0, b = prev[x], c = x ? prev[x - 1] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      row[x] = (v + pred) & 0xFF;
    }
    for (let x = 0; x < width; ++x) palette.copy(rgb, (y * width + x) * 3, row[x] * 3, row[x] * 3 + 3);
    row.copy(prev);
  }
  return { width, height, rgb };
}

test('a flight flown with keys saves, replays in the page and in the capture tool to the same line', async () => {
  await page.goto(url);
  await page.waitForSelector('body[data-state="flying"]');
  await page.focus('#screen');
  await page.keyboard.down('ArrowUp');
  await page.waitForTimeout(400);
  await page.keyboard.down('ArrowLeft');
  await page.keyboard.down('KeyZ');
  await page.waitForTimeout(300);
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.up('KeyZ');
  await page.keyboard.press('ArrowRight');  // a tap, shorter than a pass
  await page.waitForTimeout(200);
  await page.keyboard.up('ArrowUp');
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-state="ended"]');
  const flown = await stateLine();

  const file = await download(page, '#save-flight');
  const text = fs.readFileSync(file, 'utf8');
  assert.equal(path.basename(file), 'flyover-flight.txt');
  assert.equal(text, await page.evaluate(() => flyover.flight()));
  const lines = text.trimEnd().split('\n');
  assert.match(lines[0], /^# /);
  // The arrows are the enhanced keyboard's: E0 before each code.
  for (const key of ['down Up', 'down Left', 'up Left', 'down Right', 'up Right', 'down Z', 'down Esc'])
    assert.ok(lines.some(l => l.endsWith(' ' + key)), `no '${key}' in\n${text}`);
  assert.ok(lines.filter(l => l.endsWith(' byte E0')).length >= 6, text);
  assert.equal(lastOf(captureTrace(file)), flown, 'the capture tool flies the saved flight elsewhere');

  // The saved file, opened in the page, replays at 70 Hz to the same line.
  await page.click('#again');
  await page.waitForSelector('body[data-state="flying"]');
  await page.setInputFiles('#flight-file', file);
  await page.waitForSelector('body[data-state="replaying"]');
  assert.equal(await page.evaluate(() => flyover.replaying()), true);
  await page.keyboard.press('ArrowDown');  // live keys wait while it plays
  await page.waitForSelector('body[data-state="ended"]', { timeout: 20000 });
  assert.equal(await stateLine(), flown);
  assert.equal(await page.evaluate(() => flyover.flight()), text, 'the replay received other bytes');

  // Its picture saves as the capture tool's PNG of the same pass.
  const picture = await download(page, '#save-picture');
  const pass = Number(field(flown, 'pass'));
  const dir = path.join(artifacts, 'capture-png');
  execFileSync(capture, ['--keys', file, '--frames', String(pass), '--every', String(pass), '--png', dir]);
  const got = decodePng(picture), want = decodePng(path.join(dir, `frame-${String(pass).padStart(6, '0')}.png`));
  assert.deepEqual([got.width, got.height], [320, 200]);
  assert.ok(got.rgb.equals(want.rgb), 'the saved picture differs from the capture tool\'s');

  // Copy link: the flight in the fragment; opened, it replays to the same line.
  await page.click('#copy-link');
  await page.waitForFunction(() => location.hash.startsWith('#flight='));
  const link = await page.evaluate(() => location.href);
  const other = await newPage();
  await other.goto(link);
  await other.waitForSelector('body[data-state="replaying"]');
  await other.waitForSelector('body[data-state="ended"]', { timeout: 20000 });
  assert.equal(await other.evaluate(() => flyover.stateLine()), flown);
  // Cut short, it says so and flies nothing.
  await other.goto(url + '?damaged');
  await other.goto(link.slice(0, -12));
  await other.waitForSelector('body[data-state="flight-error"]');
  assert.match(await other.textContent('#message'), /damaged or incomplete/);
  await other.waitForTimeout(300);
  assert.equal(await other.evaluate(() => flyover.passes()), 0);
  await other.context().close();
});

test('a bad flight file is refused with a message and the run goes on', async () => {
  await page.goto(url);
  await page.waitForSelector('body[data-state="flying"]');
  await page.setInputFiles('#flight-file',
    { name: 'bad.txt', mimeType: 'text/plain', buffer: Buffer.from('10 down Up\n20 down Nope\n') });
  await page.waitForSelector('#message:not([hidden])');
  assert.match(await page.textContent('#message'), /^bad\.txt:2: unknown key 'Nope'.*Nothing was flown/);
  const p = await passes();
  await page.waitForTimeout(300);
  assert.ok((await passes()) > p, 'the run stopped');
  assert.equal(await state(), 'flying');
});

test('touch: six buttons beside the picture, held Up and Left steer and repeat, the page stays put', async () => {
  const phone = await newPage({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true,
                                deviceScaleFactor: 1 });
  await phone.goto(url);
  await phone.waitForSelector('body[data-state="flying"]');
  const labels = ['Up', 'Down', 'Left', 'Right', 'Z', 'Esc'];
  const boxes = {};
  for (const label of labels) {
    const b = phone.locator(`button[aria-label="${label}"]`);
    assert.ok(await b.isVisible(), label);
    boxes[label] = await b.boundingBox();
  }
  // The picture: the canvas's non-black box, in CSS pixels.
  await phone.waitForFunction(() => flyover.passes() > 10);
  const pic = await phone.evaluate(() => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let x0 = c.width, x1 = -1;
    for (let x = 0; x < c.width; ++x) {
      const i = 4 * (Math.floor(c.height / 2) * c.width + x);
      if (d[i] + d[i + 1] + d[i + 2] > 30) { x0 = Math.min(x0, x); x1 = x; }
    }
    const k = r.width / c.width;
    return { x: r.x + x0 * k, y: r.y, width: (x1 - x0 + 1) * k, height: r.height };
  });
  for (const [label, b] of Object.entries(boxes)) {
    const apart = b.x + b.width <= pic.x + 1 || b.x >= pic.x + pic.width - 1 ||
                  b.y + b.height <= pic.y || b.y >= pic.y + pic.height;
    assert.ok(apart, `${label} ${JSON.stringify(b)} covers the picture ${JSON.stringify(pic)}`);
  }
  await phone.screenshot({ path: path.join(artifacts, 'touch.png') });

  const cdp = await phone.context().newCDPSession(phone);
  const centre = b => ({ x: b.x + b.width / 2, y: b.y + b.height / 2 });
  const up = { ...centre(boxes.Up), id: 1 }, left = { ...centre(boxes.Left), id: 2 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [up] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [up, left] });
  await phone.waitForTimeout(1500);
  const line = await phone.evaluate(() => flyover.stateLine());
  assert.equal(field(line, 'fd'), '1', line);
  assert.equal(field(line, 'lt'), '1', line);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await phone.waitForTimeout(300);
  const after = await phone.evaluate(() => flyover.stateLine());
  assert.deepEqual(['fd', 'lt'].map(f => field(after, f)), ['0', '0'], after);

  // Exactly the keyboard's bytes: E0 48 / E0 4B, again while held, then
  // E0 C8 / E0 CB.
  const events = (await phone.evaluate(() => flyover.flight())).trimEnd().split('\n').slice(1)
    .map(l => l.split(' ').slice(1).join(' '));
  const pairs = [];
  for (let i = 0; i + 1 < events.length; i += 2) {
    assert.equal(events[i], 'byte E0', events.join(', '));
    pairs.push(events[i + 1]);
  }
  const count = k => pairs.filter(p => p === k).length;
  assert.ok(count('down Up') >= 2 && count('down Left') >= 2, `no repeats: ${pairs.join(', ')}`);
  assert.deepEqual([count('up Up'), count('up Left')], [1, 1], pairs.join(', '));
  assert.equal(pairs.length, count('down Up') + count('down Left') + 2, pairs.join(', '));
  assert.deepEqual(await phone.evaluate(() => [scrollX, scrollY, visualViewport.scale]), [0, 0, 1]);
  await phone.context().close();

  // Without touch there are none.
  for (const label of labels) assert.equal(await page.isVisible(`button[aria-label="${label}"]`), false, label);
});

test('a game controller steers: D-pad as arrows, A as Z, Start as Esc', async () => {
  const p = await newPage();
  await p.addInitScript(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
    window.fakePad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0], buttons };
    navigator.getGamepads = () => [window.fakePad];
  });
  await p.goto(url);
  await p.waitForSelector('body[data-state="flying"]');
  const press = (i, on) => p.evaluate(([i, on]) => { fakePad.buttons[i].pressed = on; }, [i, on]);
  const fields = async () => {
    const l = await p.evaluate(() => flyover.stateLine());
    return ['fd', 'rt', 'run'].map(f => field(l, f)).join(' ');
  };
  await press(12, true);
  await p.evaluate(() => { fakePad.axes[0] = 0.9; });  // the left stick, to the right
  await press(0, true);
  await p.waitForTimeout(300);
  assert.equal(await fields(), '1 1 1');
  await press(12, false);
  await press(0, false);
  await p.evaluate(() => { fakePad.axes[0] = 0; });
  await p.waitForTimeout(300);
  assert.equal(await fields(), '0 0 0');
  await press(9, true);
  await p.waitForSelector('body[data-state="ended"]', { timeout: 2000 });
  await p.context().close();
});

test('test mode takes a 20,000-line key script in the fragment', async () => {
  const keys = fs.readFileSync(env('FLYOVER_LONG_KEYS'), 'utf8');
  await page.goto(`${url}#trace=5100&keys=${encodeURIComponent(keys)}`);
  await page.waitForSelector('body[data-state="trace-done"]', { timeout: 120000 });
  const got = (await page.textContent('#trace')).trimEnd().split('\n');
  const want = nativeLines('keys-20000.txt');
  assert.equal(got.length, want.length);
  for (let i = 0; i < got.length; ++i) assert.equal(got[i], want[i], `line ${i + 1}`);
});

test('the page flies opened straight from disk', async () => {
  await page.goto('file://' + path.resolve(env('FLYOVER_SITE'), 'index.html'));
  await page.waitForSelector('body[data-state="flying"]');
  await page.waitForFunction(() => flyover.passes() > 10);
});

test('no page errors', () => {
  assert.deepEqual(problems, []);
});
