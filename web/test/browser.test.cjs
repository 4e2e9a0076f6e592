// The page in Debian's Chromium, headless: it flies, shows sky and terrain at
// 4:3 with sharp scaling, steers by the arrows, ends on Esc and starts again
// afresh; its flights are kept as files and links and replay exactly, in the
// page and in the capture tool; its picture saves as the capture tool's PNG,
// and its flight as a video of the capture tool's frames on the pass clock;
// touch and game controllers steer; and its test mode prints the native trace.
// Environment: FLYOVER_URL (the served page), FLYOVER_SITE (its folder), FLYOVER_NATIVE (folder with the
// native traces autopilot-3000.txt, keys-basic.txt and keys-20000.txt),
// FLYOVER_KEYS and FLYOVER_LONG_KEYS (their key scripts), FLYOVER_CAPTURE
// (the capture tool), FLYOVER_FRAME_MATCH (the X tests' frame_match, the
// native sharp scaler's picture of a pass at any size; empty where the native
// build has none), FLYOVER_ARTIFACTS (where screenshots and downloads go),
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
const frameMatch = process.env.FLYOVER_FRAME_MATCH || '';
const noFrameMatch = frameMatch ? false : 'needs frame_match from a native build with tests and X11';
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

const state = (p = page) => p.evaluate(() => document.body.dataset.state);
const passes = () => page.evaluate(() => flyover.passes());
const stateLine = () => page.evaluate(() => flyover.stateLine());
const field = (line, name) => line.match(new RegExp(`\\b${name}=(\\S+)`))[1];

// What the canvas shows: its box and the stage's (CSS pixels), the box of its
// non-black pixels, and within that box the share of sky-blue pixels in the
// top and bottom bands.
function canvasSummary() {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const box = r => ({ x: r.x, y: r.y, width: r.width, height: r.height });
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
             box: box(c.getBoundingClientRect()),
             stage: box(document.getElementById('stage').getBoundingClientRect()), topBlue: band(y0, y0 + 0.1 * h), bottomBlue: band(y1 + 1 - 0.25 * h, y1 + 1), sum };
  });
}

// The canvas as a PPM file, and its box in device pixels beside the size of
// its backing store: equal when the compositor shows it pixel for pixel.
async function canvasShot(p, file) {
  const shot = await p.evaluate(() => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let bytes = '';
    for (let i = 0; i < d.length; i += 4) bytes += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return { width: c.width, height: c.height, device: [r.width * devicePixelRatio, r.height * devicePixelRatio],
             rgb: btoa(bytes), line: flyover.stateLine() };
  });
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${shot.width} ${shot.height}\n255\n`),
                                        Buffer.from(shot.rgb, 'base64')]));
  return shot;
}

// Whether the canvas's box is its backing store's size in device pixels, as
// exactly as layout keeps a length (in 64ths of a CSS pixel), which the
// compositor draws pixel for pixel.
const oneToOne = shot => Math.abs(shot.device[0] - shot.width) < 0.05 && Math.abs(shot.device[1] - shot.height) < 0.05;

// Whether the shot is, pixel for pixel, the native sharp scaler's picture of
// the autopilot flight's pass at the shot's size (the flight steered by no
// keys; frame_match flies it).
function isPass(file, width, height, pass) {
  try {
    return execFileSync(frameMatch, [file, '0', '0', String(width), String(height), String(pass), String(pass)],
                        { encoding: 'utf8', stdio: 'pipe' }).trim() === String(pass);
  } catch {
    return false;
  }
}

test('the page flies: sky above, terrain below, 4:3 between black bars, 70 passes a second', async () => {
  await page.goto(url);
  await page.waitForSelector('body[data-state="flying"]');
  requestsSinceReady = [];
  await page.waitForFunction(() => flyover.passes() > 60);

  const s = await canvasSummary();
  // The canvas is the picture, to its edges.
  assert.deepEqual([s.x0, s.y0, s.x1, s.y1], [0, 0, s.width - 1, s.height - 1]);
  // The stage is wider than 4:3 here, so the picture fills its height with
  // black bars left and right, centred.
  const { box, stage } = s;
  assert.ok(Math.abs(box.height - stage.height) < 1, `picture ${box.height} tall in a stage ${stage.height}`);
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `picture ${box.width} x ${box.height} is not 4:3`);
  const left = box.x - stage.x, right = stage.x + stage.width - box.x - box.width;
  assert.ok(left > 0 && Math.abs(left - right) <= 1, `bars ${left} and ${right}`);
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
  // 1600 x 1200 is 5 x 6 times 320 x 200: nearest scaling only, no smoothing,
  // and the canvas shown pixel for pixel.
  await page.addStyleTag({ content: '#stage { flex: none !important; width: 1600px !important; height: 1200px !important; }' });
  await page.waitForFunction(() => document.getElementById('screen').width === 1600);
  assert.deepEqual(await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.width, r.height];
  }), [1600, 1200]);
  await page.waitForTimeout(100);
  const r = await page.evaluate(() => {
    const levels = new Set();
    // The 64 levels the C++ side can hand over (level_to_8bit in host/image/colour.h).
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
  await page.waitForFunction(() => document.getElementById('screen').width !== 1600);
});

test("the canvas is the native sharp scaler's picture at its size in device pixels, at any ratio, shown 1:1",
     { skip: noFrameMatch }, async () => {
  const cases = [[1000, 800, 1], [1280, 800, 1], [731, 517, 1.5], [640, 480, 2]];
  for (const [width, height, ratio] of cases) {
    const p = await newPage({ viewport: { width, height }, deviceScaleFactor: ratio });
    await p.goto(url + '?trace=300');
    await p.waitForSelector('body[data-state="trace-done"]');
    const file = path.join(artifacts, `canvas-${width}x${height}@${ratio}.ppm`);
    const shot = await canvasShot(p, file);
    const what = `${width} x ${height} at ${ratio}: a ${shot.width} x ${shot.height} canvas`;
    assert.ok(shot.width > 100 && shot.height > 100, what);
    assert.ok(oneToOne(shot), `${what} shown at ${shot.device.join(' x ')}`);
    assert.ok(isPass(file, shot.width, shot.height, 300), `${what} is not the native picture of pass 300`);
    await p.context().close();
  }
  // Flying, the ratio changes under the page (a zoom, another screen): the
  // picture follows it, still 1:1 and the native one of the pass shown.
  const p = await newPage({ viewport: { width: 1000, height: 800 } });
  await p.goto(url);
  await p.waitForSelector('body[data-state="flying"]');
  const before = await p.evaluate(() => document.getElementById('screen').width);
  const cdp = await p.context().newCDPSession(p);
  await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1000, height: 800, deviceScaleFactor: 1.25, mobile: false });
  await p.waitForFunction(w => document.getElementById('screen').width > w, before);
  const file = path.join(artifacts, 'canvas-1000x800@1.25.ppm');
  const shot = await canvasShot(p, file);
  assert.ok(oneToOne(shot), `at 1.25: a ${shot.width} x ${shot.height} canvas shown at ${shot.device.join(' x ')}`);
  const q = Number(field(shot.line, 'pass'));
  assert.ok(isPass(file, shot.width, shot.height, q), `at 1.25: the canvas is not pass ${q}`);
  await p.context().close();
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

test('Tab moves the focus, shown on every control, and never reaches the machine', async () => {
  // From the first button to the picture and back; the help's button is for
  // small screens.
  await page.focus('#save-flight');
  const recorded = await page.evaluate(() => flyover.flight());
  const seen = new Set();
  const keys = ['Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Tab', 'Tab'];
  for (const [i, key] of keys.entries()) {
    // Shift is a key of the machine's, and reaches it; Tab does not.
    if (i === keys.indexOf('Shift+Tab')) {
      await page.waitForTimeout(100);
      assert.equal(await page.evaluate(() => flyover.flight()), recorded, 'Tab reached the machine');
    }
    await page.keyboard.press(key);
    const f = await page.evaluate(() => {
      const e = document.activeElement;
      // The picture's ring may be drawn by the copies of its box instead.
      const copy = document.querySelector('#screen-ring > canvas');
      const ring = e.id === 'screen' && copy.checkVisibility() ? copy : e;
      const st = getComputedStyle(ring);
      return { id: e.id || e.textContent, style: st.outlineStyle, width: parseFloat(st.outlineWidth) };
    });
    assert.ok(f.style !== 'none' && f.width >= 2, `focus on ${f.id} does not show: ${JSON.stringify(f)}`);
    seen.add(f.id);
  }
  assert.deepEqual([...seen], ['open-flight', 'copy-link', 'save-picture', 'save-video', 'fullscreen', 'screen']);
  await page.waitForTimeout(100);
  const added = (await page.evaluate(() => flyover.flight())).slice(recorded.length).trimEnd().split('\n');
  assert.ok(added.every(l => / byte (2A|AA)$/.test(l)), `more than Shift reached the machine: ${added}`);
  assert.equal(await state(), 'flying');
  await page.focus('#screen');
});

// The stage as shown, in device pixels, and the layers that draw content as
// large as a quarter of the picture, other than the page's own (the canvas's
// may be among them).
async function ringShot(p) {
  const stage = await p.evaluate(() => {
    const r = document.getElementById('stage').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const png = await p.screenshot({ clip: stage });
  const cdp = await p.context().newCDPSession(p);
  const tree = new Promise((done, fail) => {
    const late = setTimeout(() => fail(new Error('no layer tree reported')), 10000);
    cdp.on('LayerTree.layerTreeDidChange', e => { if (e.layers) { clearTimeout(late); done(e.layers); } });
  });
  await cdp.send('LayerTree.enable');
  // A layer of its own off the page makes the browser report the tree.
  await p.evaluate(() => {
    const d = document.createElement('div');
    d.style.cssText = 'position: fixed; left: -10px; top: 0; width: 1px; height: 1px; will-change: transform';
    document.body.append(d);
    requestAnimationFrame(() => requestAnimationFrame(() => d.remove()));
  });
  const layers = await tree;
  await cdp.detach();
  const big = await p.evaluate(all => {
    const c = document.getElementById('screen').getBoundingClientRect();
    return all.filter(l => l.drawsContent && l.width * l.height >= c.width * c.height / 4 &&
                           !(l.width === innerWidth && l.height === innerHeight))
              .map(l => `${l.width}x${l.height}`);
  }, layers);
  return { png, big };
}

test("the picture's focus ring: the canvas's own outline to the pixel, in thin layers at whole ratios", async () => {
  for (const [width, height, ratio] of [[1280, 800, 1], [731, 517, 2], [375, 667, 3], [1000, 700, 1.25], [777, 555, 1.5]]) {
    const what = `${width} x ${height} at ${ratio}`;
    const p = await newPage({ viewport: { width, height }, deviceScaleFactor: ratio });
    await p.goto(url + '?trace=10');
    await p.waitForSelector('body[data-state="trace-done"]');
    await p.focus('#screen');
    assert.ok(await p.evaluate(() => document.getElementById('screen').matches(':focus-visible')), what);
    const copies = await p.evaluate(() => document.querySelector('#screen-ring > canvas').checkVisibility());
    assert.equal(copies, Number.isInteger(ratio), `${what}: the copies ${copies ? 'draw' : 'do not draw'} the ring`);
    const shown = await ringShot(p);
    // The canvas's own outline, as the copies have it, and no copies.
    await p.evaluate(() => {
      const st = getComputedStyle(document.querySelector('#screen-ring > canvas'));
      const style = document.createElement('style');
      style.textContent = `#screen-ring { display: none !important; }
        #screen:focus-visible { outline: ${st.outline} !important; outline-offset: ${st.outlineOffset} !important; }`;
      document.head.append(style);
    });
    const own = await ringShot(p);
    assert.ok(shown.png.equals(own.png), `${what}: the ring differs from the canvas's own outline`);
    // The copies take away the outline's layer, as large as the picture.
    if (copies) assert.equal(own.big.length - shown.big.length, 1, `${what}: layers ${shown.big}, with the outline ${own.big}`);
    await p.context().close();
  }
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

// zlib's CRC-32, bit by bit: Debian's Node has no zlib.crc32.
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// Test mode's whole trace, as Save trace downloads it, checked line for line
// against the native one; and its digest and last lines on the page.
async function checkTraceRun(p, address, want, timeout = 60000) {
  await p.goto(address);
  await p.waitForSelector('body[data-state="trace-done"]', { timeout });
  const got = fs.readFileSync(await download(p, '#save-trace'), 'utf8').trimEnd().split('\n');
  assert.equal(got.length, want.length);
  for (let i = 0; i < got.length; ++i) assert.equal(got[i], want[i], `line ${i + 1}`);
  const whole = Buffer.from(want.join('\n') + '\n');
  const crc = crc32(whole).toString(16).toUpperCase().padStart(8, '0');
  assert.equal(await p.textContent('#trace-digest'),
               `The whole trace: ${whole.length} bytes, CRC-32 ${crc}; the last 300 lines below.`);
  assert.deepEqual((await p.textContent('#trace')).trimEnd().split('\n'), want.slice(-300));
}

test('test mode gives the native trace, with and without a key script', async () => {
  const keys = fs.readFileSync(env('FLYOVER_KEYS'), 'utf8');
  await checkTraceRun(page, url + '?trace=3000', autopilot);
  await checkTraceRun(page, `${url}?trace=1000&keys=${encodeURIComponent(keys)}`, nativeLines('keys-basic.txt'));
  await page.goto(url + '?trace=10&keys=' + encodeURIComponent('5 down Nope\n'));
  await page.waitForSelector('body[data-state="trace-error"]');
  assert.match(await page.textContent('#status'), /^error: keys:1: /);
});

test('test mode takes the pass counts the capture tool takes, refusing the rest and the addresses it would, in its words',
     async () => {
  await checkTraceRun(page, url + '?trace=0', autopilot.slice(0, 1));
  const keysFile = env('FLYOVER_KEYS');
  const keys = encodeURIComponent(fs.readFileSync(keysFile, 'utf8'));
  // The capture tool takes up to 2^64 - 1, the page up to 2^53.
  const counts = ['', '0x10', '1e1', ' 10 ', '+5', '-1', '1.0', '18446744073709551616'];
  // Each address with the capture tool's arguments for the same run, or the
  // page's words where the tool has none: it takes --keys without --trace.
  const cases = [
    ...counts.map(value => [`?trace=${encodeURIComponent(value)}`, ['--frames', value, '--trace']]),
    ['?trace=9007199254740993', '9007199254740993 is out of range (0 to 9007199254740992)'],
    ['?trace=5&trace=6', ['--frames', '5', '--frames', '6', '--trace']],
    ['#trace=5&trace=5', ['--frames', '5', '--frames', '5', '--trace']],
    ['?trace=x&trace=5', ['--frames', 'x', '--frames', '5', '--trace']],
    [`?trace=10&keys=${keys}&keys=${keys}`, ['--frames', '10', '--keys', keysFile, '--keys', keysFile, '--trace']],
    [`?keys=${keys}&keys=${keys}`, ['--keys', keysFile, '--keys', keysFile]],
    [`?keys=${keys}`, 'keys cannot be used without trace'],
    [`#keys=${keys}`, 'keys cannot be used without trace'],
    [`?keys=${keys}#trace=10`, 'keys cannot be used without trace'],
  ];
  for (const [address, args] of cases) {
    // From a blank page, so that an address differing only after # still loads afresh.
    await page.goto('about:blank');
    await page.goto(url + address);
    await page.waitForSelector('body[data-state="trace-error"]');
    let want = args;
    if (Array.isArray(args)) {
      let r;
      try {
        r = execFileSync(capture, args, { encoding: 'utf8', stdio: 'pipe' });
      } catch (e) {
        r = e.stderr;
      }
      want = r.split('\n')[0]
        .replace(/^flyover-capture: --(frames|keys)(: )?/,
                 (_, name, colon) => colon ? '' : name === 'frames' ? 'trace' : name)
        .replace(/\(0 to \d+\)/, '(0 to 9007199254740992)');
    }
    assert.equal(await page.textContent('#status'), `error: ${want}`, address);
    // Refused, it runs nothing: no test run, and no live flight after it.
    await page.waitForTimeout(250);
    assert.equal(await page.getAttribute('body', 'data-state'), 'trace-error', address);
    assert.equal(await page.evaluate(() => window.flyover.passes()), 0, address);
  }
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

test('mid-flight, a saved picture is the frame it names, and stateLine() its pass', { skip: noFrameMatch }, async () => {
  await page.goto(url);
  await page.waitForSelector('body[data-state="flying"]');
  const dir = path.join(artifacts, 'capture-mid');
  const wanted = new Map();  // pass -> the capture tool's pixels
  const capturePixels = p => {
    if (!wanted.has(p)) {
      execFileSync(capture, ['--frames', String(p), '--every', String(p), '--png', dir]);
      wanted.set(p, decodePng(path.join(dir, `frame-${String(p).padStart(6, '0')}.png`)).rgb);
    }
    return wanted.get(p);
  };
  for (let i = 0; i < 6; ++i) {
    await page.waitForTimeout(137 + 23 * i);
    const file = await download(page, '#save-picture');
    const p = Number(path.basename(file).match(/^flyover-frame-(\d{6})\.png$/)[1]);
    assert.ok(capturePixels(p).equals(decodePng(file).rgb), `${path.basename(file)} is not frame ${p}`);
    // The canvas and stateLine() at one moment: the same pass, as the
    // native scaler draws it at the canvas's size.
    const shotFile = path.join(artifacts, 'mid-canvas.ppm');
    const shown = await canvasShot(page, shotFile);
    const q = Number(field(shown.line, 'pass'));
    assert.equal(shown.line, lineOfPass(q));
    assert.ok(isPass(shotFile, shown.width, shown.height, q), `the canvas is not frame ${q}, stateLine()'s pass`);
  }
});

// A saved video as ffprobe sees it: the stream's properties, and each
// frame's start in seconds, from its whole-number time stamp.
function probeVideo(file) {
  const j = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
    'stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,pix_fmt,color_range,' +
    'color_space,color_transfer,color_primaries,time_base:frame=pts', '-of', 'json', file],
  { encoding: 'utf8', maxBuffer: 1 << 26 }));
  const { time_base: base, ...stream } = j.streams[0];
  const [num, den] = base.split('/').map(Number);
  return { stream, starts: j.frames.map(f => f.pts * num / den) };
}

// The frames numbered `picks` (from 0), decoded as RGB at full size in the
// colours the file is tagged with, one after another.
function decodeFrames(file, picks) {
  const select = picks.map(n => `eq(n\\,${n})`).join('+');
  return execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=${select},scale=in_color_matrix=bt709:` +
    'in_range=tv:flags=accurate_rnd+full_chroma_int+neighbor', '-vsync', '0', '-f', 'rawvideo',
  '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1 << 28 });
}

// A saved video of passes 1 to `frames` of a key script: its stream, every
// frame's start against P / 70.086 s, and every tenth picture and the last
// against the capture tool's PNGs of the same passes, each pixel a 4 x 4
// block: VP9 within 40 dB, and Chromium's H.264, which dips lower in fast
// turns whatever its bit rate, within 37.
function checkVideo(file, keysFile, frames) {
  const mp4 = file.endsWith('.mp4');
  const { stream, starts } = probeVideo(file);
  assert.deepEqual(stream, { codec_name: mp4 ? 'h264' : 'vp9', width: 1280, height: 800, sample_aspect_ratio: '5:6',
    display_aspect_ratio: '4:3', pix_fmt: 'yuv420p', color_range: 'tv', color_space: 'bt709',
    color_transfer: 'bt709', color_primaries: 'bt709' }, file);
  assert.equal(starts.length, frames, `${file}: frames`);
  // MP4 keeps the microseconds; WebM rounds them to its millisecond grid.
  const tolerance = mp4 ? 1e-6 : 0.0005 + 1e-6;
  starts.forEach((t, j) => assert.ok(Math.abs(t - (j + 1) / 70.086) <= tolerance,
    `${file}: frame ${j} starts at ${t} s, pass ${j + 1} at ${(j + 1) / 70.086} s`));

  const dir = path.join(artifacts, `png-${path.basename(file)}`);
  fs.rmSync(dir, { recursive: true, force: true });
  execFileSync(capture, ['--keys', keysFile, '--frames', String(frames), '--png', dir]);
  const picks = [...new Set([...Array(Math.ceil(frames / 10)).keys()].map(i => 10 * i).concat(frames - 1))];
  const decoded = decodeFrames(file, picks), size = 1280 * 800 * 3;
  assert.equal(decoded.length, picks.length * size);
  let worst = 99;
  for (const [i, j] of picks.entries()) {
    const want = decodePng(path.join(dir, `frame-${String(j + 1).padStart(6, '0')}.png`)).rgb;
    let sum = 0;
    for (let y = 0; y < 800; ++y)
      for (let x = 0; x < 1280; ++x)
        for (let k = 0; k < 3; ++k) {
          const d = decoded[i * size + (y * 1280 + x) * 3 + k] - want[((y >> 2) * 320 + (x >> 2)) * 3 + k];
          sum += d * d;
        }
    const psnr = sum ? 10 * Math.log10(255 * 255 * size / sum) : 99;
    assert.ok(psnr >= (mp4 ? 37 : 40), `${file}: frame ${j} is ${psnr.toFixed(1)} dB from pass ${j + 1}`);
    worst = Math.min(worst, psnr);
  }
  console.log(`# ${path.basename(file)}: ${frames} frames, ${(fs.statSync(file).size / 1e6).toFixed(2)} MB, ` +
              `the worst of ${picks.length} ${worst.toFixed(1)} dB from the capture tool's`);
}

test('Save video: a replayed flight from its start, a frame a pass on the pass clock at 4:3, flown unchanged', async () => {
  const keysFile = path.join(artifacts, 'video-keys.txt');
  fs.writeFileSync(keysFile, '# a flight for Save video\n10 down Up\n60 down Left\n100 up Left\n130 down Z\n' +
                             '150 up Z\n170 up Up\n200 down Esc\n');
  const want = captureTrace(keysFile);
  await page.goto(url);
  await page.waitForSelector('body[data-state="flying"]');
  await page.setInputFiles('#flight-file', keysFile);
  await page.waitForSelector('body[data-state="replaying"]');
  await page.waitForSelector('body[data-state="ended"]', { timeout: 20000 });
  const plain = await page.evaluate(() => flyover.flight());
  assert.equal(await stateLine(), lastOf(want));

  // After the run, Save video replays it from its start; its Esc ends the video.
  const t0 = Date.now();
  const [d] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.click('#save-video')]);
  const seconds = (Date.now() - t0) / 1000;
  const file = path.join(artifacts, d.suggestedFilename());
  await d.saveAs(file);
  assert.match(path.basename(file), /^flyover-flight\.(mp4|webm)$/);
  assert.equal(await state(), 'ended');
  assert.equal(await page.textContent('#save-video'), 'Save video');
  // Paced as ever, and the same flight: the same bytes reached the machine,
  // and it ends on the same line.
  assert.ok(seconds > 198 / 70.086, `199 passes in ${seconds} s`);
  assert.equal(await page.evaluate(() => flyover.flight()), plain);
  assert.equal(await stateLine(), lastOf(want));
  checkVideo(file, keysFile, want.length - 1);

  // Pressed while a replay plays, it plays again whole.
  await page.setInputFiles('#flight-file', keysFile);
  await page.waitForSelector('body[data-state="replaying"]');
  await page.waitForTimeout(500);
  const [again] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.click('#save-video')]);
  const second = path.join(artifacts, 'again-' + again.suggestedFilename());
  await again.saveAs(second);
  assert.equal(await page.evaluate(() => flyover.flight()), plain);
  assert.deepEqual(probeVideo(second), probeVideo(file));
});

test('Save video in WebM where H.264 does not encode: a live flight, replayed so far, steered on, stopped by the button', async () => {
  const p = await newPage();
  await p.addInitScript(() => {
    const real = VideoEncoder.isConfigSupported.bind(VideoEncoder);
    VideoEncoder.isConfigSupported = c => (c.codec.startsWith('avc1') ? Promise.resolve({ supported: false }) : real(c));
  });
  await p.goto(url);
  await p.waitForSelector('body[data-state="flying"]');
  await p.focus('#screen');
  await p.keyboard.down('ArrowUp');
  await p.waitForTimeout(400);
  await p.keyboard.down('ArrowLeft');
  await p.waitForTimeout(300);
  await p.keyboard.up('ArrowLeft');
  await p.keyboard.up('ArrowUp');
  const flown = await p.evaluate(() => flyover.flight());

  await p.click('#save-video');
  await p.waitForSelector('body[data-state="replaying"]');
  assert.equal(await p.textContent('#save-video'), 'Stop video');
  await p.waitForSelector('body[data-state="flying"]', { timeout: 20000 });
  const p0 = await p.evaluate(() => flyover.passes()), t0 = Date.now();
  await p.keyboard.down('ArrowRight');
  await p.waitForTimeout(300);
  await p.keyboard.up('ArrowRight');
  await p.waitForTimeout(300);
  const [d] = await Promise.all([p.waitForEvent('download', { timeout: 30000 }), p.click('#save-video')]);
  const rate = ((await p.evaluate(() => flyover.passes())) - p0) / ((Date.now() - t0) / 1000);
  assert.ok(rate > 60 && rate < 77, `${rate.toFixed(1)} passes a second while recording`);
  const file = path.join(artifacts, 'live-' + d.suggestedFilename());
  await d.saveAs(file);
  assert.equal(d.suggestedFilename(), 'flyover-flight.webm');
  const frames = Number(/passes 1 to (\d+),/.exec(await p.textContent('#status'))[1]);
  // The run flies on after the video; its recording is the flight before
  // Save video, then the keys after.
  const flight = await p.evaluate(() => flyover.flight());
  assert.ok(flight.startsWith(flown) && / down Right\n/.test(flight.slice(flown.length)), flight);
  assert.equal(await state(p), 'flying');
  const keysFile = path.join(artifacts, 'video-live.txt');
  fs.writeFileSync(keysFile, flight);
  checkVideo(file, keysFile, frames);

  // Another flight opened ends the run, and with it the video.
  await p.click('#save-video');
  await p.waitForTimeout(1000);
  const [cut] = await Promise.all([p.waitForEvent('download', { timeout: 30000 }),
    p.setInputFiles('#flight-file', { name: 'other.txt', mimeType: 'text/plain', buffer: Buffer.from('10 down Up\n500 up Up\n') })]);
  const cutFile = path.join(artifacts, 'cut-' + cut.suggestedFilename());
  await cut.saveAs(cutFile);
  assert.ok(probeVideo(cutFile).starts.length > 30);
  await p.waitForSelector('body[data-state="replaying"]');
  assert.equal(await p.textContent('#save-video'), 'Save video');
  await p.context().close();
});

test('without WebCodecs, Save video says why and the flight goes on', async () => {
  const p = await newPage();
  await p.addInitScript(() => { delete window.VideoEncoder; });
  await p.goto(url);
  await p.waitForSelector('body[data-state="flying"]');
  const button = await p.evaluate(() => {
    const b = document.getElementById('save-video');
    return { disabled: b.getAttribute('aria-disabled'), title: b.title, shown: b.getClientRects().length > 0 };
  });
  assert.deepEqual([button.disabled, button.shown], ['true', true]);
  assert.match(button.title, /WebCodecs/);
  const p0 = await p.evaluate(() => flyover.passes());
  // Pressable all the same (Playwright holds aria-disabled buttons back).
  await p.click('#save-video', { force: true });
  assert.equal(await p.textContent('#message'), button.title);
  await p.waitForTimeout(200);
  assert.ok((await p.evaluate(() => flyover.passes())) > p0 + 5);
  assert.equal(await state(p), 'flying');
  await p.context().close();
});

// The flight files the page refuses, each with its message; the run goes on.
test('flight files that are not flights are refused in one message, and the run goes on', async () => {
  const cases = [
    { name: 'bad.txt', bytes: '10 down Up\n20 down Nope\n', want: /^bad\.txt:2: unknown key 'Nope'.*Nothing was flown\.$/ },
    { name: 'empty.txt', bytes: '', want: /^empty\.txt: empty, not a flight\. Nothing was flown\.$/ },
    // Its bytes, as the capture tool quotes them.
    { name: 'latin1.txt', bytes: Buffer.from('10 down \xe9t\xe9\n', 'latin1'),
      want: /^latin1\.txt:1: unknown key '\\xE9t\\xE9'/ },
    { name: 'far.txt', bytes: '18446744073709551615 down Up\n',
      want: /^far\.txt: its last pass, 18446744073709551615, is past 2\^53/ },
  ];
  await page.goto(url);
  await page.waitForSelector('body[data-state="flying"]');
  for (const c of cases) {
    await page.setInputFiles('#flight-file', { name: c.name, mimeType: 'text/plain', buffer: Buffer.from(c.bytes) });
    await page.waitForFunction(n => document.getElementById('message').textContent.startsWith(n), c.name);
    assert.match(await page.textContent('#message'), c.want);
    const p = await passes();
    await page.waitForTimeout(200);
    assert.ok((await passes()) > p, `the run stopped after ${c.name}`);
    assert.equal(await state(), 'flying');
  }
  // A good file and, within one pass, a bad one: the good one replays, and
  // the message says so.
  const good = '# a short flight\n20 down Up\n40 up Up\n60 down Esc\n';
  await page.evaluate(([g]) => {
    const input = document.getElementById('flight-file');
    for (const [name, text] of [['good.txt', g], ['bad.txt', '1 down Nope\n']]) {
      const t = new DataTransfer();
      t.items.add(new File([text], name, { type: 'text/plain' }));
      input.files = t.files;
      input.dispatchEvent(new Event('change'));
    }
  }, [good]);
  await page.waitForSelector('body[data-state="replaying"]');
  assert.match(await page.textContent('#message'), /^bad\.txt:1: .*It was not flown; the flight opened before it replays\.$/);
  await page.waitForSelector('body[data-state="ended"]', { timeout: 5000 });
  const goodFile = path.join(artifacts, 'good.txt');
  fs.writeFileSync(goodFile, good);
  assert.equal(await stateLine(), lastOf(captureTrace(goodFile)));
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
  await checkTraceRun(page, `${url}#trace=5100&keys=${encodeURIComponent(keys)}`, nativeLines('keys-20000.txt'),
                      120000);
});

// Every control reachable on every screen: hit-tested at its centre, at least
// 44 x 44, inside the screen, clear of the picture and of the others; the
// picture 4:3 and as large as the stage allows.
test('every control is reachable and the picture fits, on every screen', async () => {
  const screens = [
    [320, 480, true], [375, 667, true], [390, 664, true], [412, 846, true], [664, 390, true],
    [844, 390, true], [480, 320, true], [768, 1024, true], [1024, 768, true], [1280, 800, false],
    [320, 480, false], [800, 600, false], [375, 667, true, 'help'], [664, 390, true, 'help'],
  ];
  for (const [width, height, touch, help] of screens) {
    const name = `${width} x ${height}${touch ? ' touch' : ''}${help ? ' with the help shown' : ''}`;
    const p = await newPage({ viewport: { width, height }, hasTouch: touch, isMobile: touch });
    await p.goto(url);
    await p.waitForSelector('body[data-state="flying"]');
    if (help) {
      await p.tap('#help-toggle');
      assert.ok(await p.isVisible('#help'), `${name}: no help`);
      // The picture takes its new place with the next pass shown.
      await p.waitForTimeout(200);
    }
    await p.waitForFunction(() => flyover.passes() > 5);
    const r = await p.evaluate(() => {
      const box = e => { const b = e.getBoundingClientRect(); return { x: b.x, y: b.y, w: b.width, h: b.height }; };
      const controls = [...document.querySelectorAll('button')].filter(b => b.getClientRects().length > 0 &&
        getComputedStyle(b).visibility !== 'hidden');
      return {
        controls: controls.map(b => {
          const at = box(b);
          const hit = document.elementFromPoint(at.x + at.w / 2, at.y + at.h / 2);
          return { name: b.getAttribute('aria-label') || b.textContent, ...at, hit: hit === b || b.contains(hit) };
        }),
        picture: box(document.getElementById('screen')),
        stage: box(document.getElementById('stage')),
        scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
      };
    });
    const pads = r.controls.filter(c => ['Up', 'Down', 'Left', 'Right', 'Z', 'Esc'].includes(c.name));
    assert.equal(pads.length, touch ? 6 : 0, `${name}: pad buttons ${pads.map(c => c.name)}`);
    for (const label of ['Save flight', 'Open flight', 'Copy link', 'Save picture', 'Save video', 'Fullscreen'])
      assert.ok(r.controls.some(c => c.name === label), `${name}: no ${label}`);
    const overlap = (a, b) => a.x < b.x + b.w - 0.5 && b.x < a.x + a.w - 0.5 && a.y < b.y + b.h - 0.5 && b.y < a.y + a.h - 0.5;
    for (const c of r.controls) {
      assert.ok(c.hit, `${name}: ${c.name} is covered at its centre`);
      assert.ok(c.w >= 44 && c.h >= 44, `${name}: ${c.name} is ${c.w} x ${c.h}`);
      assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.w <= width && c.y + c.h <= height, `${name}: ${c.name} is off screen`);
      assert.ok(!overlap(c, r.picture), `${name}: ${c.name} covers the picture`);
      for (const d of r.controls) if (d !== c) assert.ok(!overlap(c, d), `${name}: ${c.name} covers ${d.name}`);
    }
    const pic = r.picture, stage = r.stage;
    assert.ok(Math.abs(pic.w / pic.h - 4 / 3) < 0.01, `${name}: picture ${pic.w} x ${pic.h}`);
    assert.ok(pic.x >= stage.x - 0.5 && pic.y >= stage.y - 0.5 && pic.x + pic.w <= stage.x + stage.w + 0.5 &&
              pic.y + pic.h <= stage.y + stage.h + 0.5, `${name}: the picture leaves the stage`);
    assert.ok(Math.abs(pic.w - stage.w) < 1 || Math.abs(pic.h - stage.h) < 1, `${name}: picture ${pic.w} x ${pic.h} ` +
              `in a stage of ${stage.w} x ${stage.h}`);
    if (!help) assert.ok(pic.h >= 0.3 * height || pic.w >= 0.6 * width, `${name}: picture only ${pic.w} x ${pic.h}`);
    assert.deepEqual(r.scroll, [width, height], `${name}: the page is larger than the screen`);
    await p.screenshot({ path: path.join(artifacts, `screen-${width}x${height}${touch ? '-touch' : ''}${help ? '-help' : ''}.png`) });
    if (touch) {
      // A touch user can end the run.
      const esc = r.controls.find(c => c.name === 'Esc');
      await p.touchscreen.tap(esc.x + esc.w / 2, esc.y + esc.h / 2);
      await p.waitForSelector('body[data-state="ended"]', { timeout: 2000 });
    }
    await p.context().close();
  }
});

// The renderer processes under this test (Chromium's, started by it).
function rendererPids() {
  const parents = new Map();
  for (const pid of fs.readdirSync('/proc').filter(n => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch (e) { /* gone */ }
  }
  const mine = pid => { for (let p = pid; p && p !== '1'; p = parents.get(p)) if (p === String(process.pid)) return true; return false; };
  return [...parents.keys()].filter(pid => mine(pid) && (() => {
    try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer'); } catch (e) { return false; }
  })());
}
const rssMB = pid => {
  try { return Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) / 1024; } catch (e) { return 0; }
};
// How far any renderer's memory rises above what it held at the start, at
// most, until `until` settles.
async function peakRendererGrowthMB(until) {
  let peak = 0, done = false;
  const base = new Map(rendererPids().map(pid => [pid, rssMB(pid)]));
  const watching = until.finally(() => { done = true; });
  while (!done) {
    for (const pid of rendererPids()) peak = Math.max(peak, rssMB(pid) - (base.get(pid) ?? 0));
    await new Promise(r => setTimeout(r, 20));
  }
  await watching;
  return peak;
}

// A figure of the wall clock, taken once more if the first misses: the
// machine is shared, and a run that lands on a busy moment says nothing of
// the page. A real slowdown misses both times; both figures are printed.
async function bestOfTwo(measure, good) {
  const first = await measure();
  if (good(first)) return first;
  console.log('# missed on a first try, measured again: ' + JSON.stringify(first));
  return measure();
}

test('a flight link that inflates past 32 MB is refused at once, in bounded memory', async () => {
  // The gzip of 1 GB of zeros, as a link.
  const gz = zlib.createGzip({ level: 9 });
  const parts = [];
  gz.on('data', d => parts.push(d));
  const zeros = Buffer.alloc(1 << 20);
  for (let i = 0; i < 1024; ++i) if (!gz.write(zeros)) await new Promise(r => gz.once('drain', r));
  await new Promise(r => gz.end(r));
  const link = `${url}#flight=${Buffer.concat(parts).toString('base64url')}`;
  const p = await newPage();
  // When the page first shows each state, on its own clock from the end of
  // its loading: a 1.4 MB address slows the loading itself while the
  // browser is driven from outside, which the page cannot change.
  await p.addInitScript(() => {
    window.stateTimes = {};
    document.addEventListener('DOMContentLoaded', () => { window.stateTimes.loaded = performance.now(); });
    new MutationObserver(() => { window.stateTimes[document.body.dataset.state] ??= performance.now(); })
      .observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
  });
  const until = async (address, state) => {
    await p.goto(address);
    await p.waitForSelector(`body[data-state="${state}"]`, { timeout: 20000 });
    return p.evaluate(s => window.stateTimes[s] - window.stateTimes.loaded, state);
  };
  const { flying, refused, growth } = await bestOfTwo(async () => {
    const flying = await until(url, 'flying');
    // At rest: flying on a page loaded just before, as the bomb's page is.
    await p.goto(url + '?rest');
    await p.waitForSelector('body[data-state="flying"]');
    await p.waitForTimeout(500);
    let refused;
    const growth = await peakRendererGrowthMB((async () => { refused = await until(link, 'flight-error'); })());
    assert.match(await p.textContent('#message'), /more than 32 MB/);
    return { flying, refused, growth };
  }, m => m.refused - m.flying < 500 && m.growth < 100);
  console.log(`# bomb refused ${(refused - flying).toFixed(0)} ms later than a plain start flies, ` +
              `the tab ${growth.toFixed(0)} MB above its start at most`);
  assert.ok(refused - flying < 500, `refused ${refused.toFixed(0)} ms after loading, a plain start flies ` +
            `${flying.toFixed(0)} ms after`);
  assert.ok(growth < 100, `the tab grew by ${growth.toFixed(0)} MB`);
  await p.context().close();
});

test('test mode runs in bounded memory at an even rate, and ends without a freeze', async () => {
  const p = await newPage();
  const rate = async n => {
    await p.goto(`${url}?trace=${n}`);
    await p.waitForSelector('body[data-state="trace-done"]', { timeout: 300000 });
    return Number((await p.textContent('#status')).match(/(\d+) passes\/s/)[1]);
  };
  const { short, long, growth } = await bestOfTwo(async () => {
    // A short run lasts under a second: the median of three steadies it.
    const shorts = [await rate(20000), await rate(20000), await rate(20000)].sort((a, b) => a - b);
    let long;
    const growth = await peakRendererGrowthMB((async () => { long = await rate(500000); })());
    return { short: shorts[1], long, growth };
  }, m => m.long >= 0.9 * m.short && m.growth < 100);
  const heap = await p.evaluate(() => performance.memory.usedJSHeapSize / (1 << 20));
  const t0 = Date.now();
  await p.evaluate(() => document.getElementById('trace').textContent.length);
  assert.ok(Date.now() - t0 < 500, `the page took ${Date.now() - t0} ms to answer after the run`);
  assert.ok(long >= 0.9 * short, `${long} passes/s at 500,000 passes, ${short} at 20,000`);
  console.log(`# test mode: ${short} passes/s at 20,000, ${long} at 500,000; the tab ${growth.toFixed(0)} MB ` +
              `above its start at most, its heap ${heap.toFixed(0)} MB at the end`);
  // The trace is 95 MB; the tab keeps none of it.
  assert.ok(growth < 100 && heap < 64, `the tab grew by ${growth.toFixed(0)} MB, its heap ${heap.toFixed(0)} MB`);
  assert.equal((await p.textContent('#trace')).trimEnd().split('\n').length, 300);
  // Save trace has every line; its last is the native last line.
  const trace = await p.evaluate(async () => {
    const b = flyover.trace();
    return { size: b.size, last: (await b.slice(b.size - 400).text()).trimEnd().split('\n').pop() };
  });
  const native500k = execFileSync(capture, ['--frames', '500000', '--trace'], { maxBuffer: 1 << 30 });
  assert.equal(trace.size, native500k.length);
  assert.equal(trace.last, native500k.toString('latin1').trimEnd().split('\n').pop());
  await p.context().close();
});

test('installable, and it flies offline once it has been served', async () => {
  // Installing needs a profile of its own: a fresh context is incognito.
  const root = process.getuid && process.getuid() === 0;
  const profile = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'flyover-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: env('CHROMIUM'), headless: true, chromiumSandbox: !root,
    args: ['--headless', '--no-first-run', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', ...(root ? ['--no-sandbox'] : [])],
  });
  const p = context.pages()[0] || await context.newPage();
  p.on('pageerror', e => problems.push(`page error: ${e.message}`));
  // A copy of the site on a server of its own, to be rebuilt and then ended:
  // then nothing answers but the cache.
  const site = path.join(profile, 'site');
  fs.cpSync(env('FLYOVER_SITE'), site, { recursive: true });
  const server = require('node:child_process').spawn('python3',
    [path.join(__dirname, '..', 'tools', 'serve.py'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const own = await new Promise((resolve, reject) => {
    server.stdout.on('data', d => { const m = /port (\d+)/.exec(d); if (m) resolve(`http://127.0.0.1:${m[1]}/`); });
    server.on('exit', code => reject(new Error(`web/tools/serve.py ended (${code})`)));
  });
  const url = own;
  // Text compressed; files named by their build kept for a year, the page
  // and its worker asked after each time.
  for (const [file, cache, encoding] of [['', 'no-cache', 'gzip'], ['sw.js', 'no-cache', 'gzip'],
    ['page.js?v=1', 'public, max-age=31536000, immutable', 'gzip'], ['icon-192.png?v=1', 'public, max-age=31536000, immutable', null]]) {
    const r = await fetch(url + file, { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(r.status, 200, file);
    assert.deepEqual([r.headers.get('cache-control'), r.headers.get('content-encoding')], [cache, encoding], file);
    await r.arrayBuffer();
  }
  await p.goto(url);
  await p.waitForSelector('body[data-state="flying"]');
  await p.evaluate(() => navigator.serviceWorker.ready);
  const cdp = await p.context().newCDPSession(p);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const manifest = JSON.parse(await (await p.request.get(url + 'manifest.webmanifest')).text());
  const sizes = manifest.icons.map(i => `${i.sizes} ${i.purpose}`);
  assert.deepEqual(sizes, ['192x192 any', '512x512 any', '512x512 maskable']);
  for (const icon of manifest.icons) {
    const png = await (await p.request.get(url + icon.src)).body();
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], icon.sizes.split('x').map(Number), icon.src);
  }
  // A new build (here, another title and another hash) shows on the next load.
  const build = /const build = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'))[1];
  for (const file of ['index.html', 'sw.js']) {
    const f = path.join(site, file);
    fs.writeFileSync(f, fs.readFileSync(f, 'utf8').replaceAll(build, 'f'.repeat(16))
      .replace('<title>flyover</title>', '<title>flyover, rebuilt</title>'));
  }
  await p.goto(url);
  assert.equal(await p.title(), 'flyover, rebuilt');
  await p.waitForSelector('body[data-state="flying"]');
  // The new build's worker keeps the new build, and removes the old one.
  await p.waitForFunction(async () => (await caches.keys()).join() === 'flyover-ffffffffffffffff');
  server.kill();
  await new Promise(r => server.once('exit', r));
  assert.equal(await p.evaluate(u => fetch(u + 'nothing.txt').then(() => 'answered', () => 'refused'), url), 'refused');
  await p.goto(url + '?trace=30');
  await p.waitForSelector('body[data-state="trace-done"]');
  await p.goto(url);
  await p.waitForFunction(() => flyover.passes() > 10);
  // Save video's worker, not loaded before, comes from the cache as well.
  await p.click('#save-video');
  await p.waitForSelector('#save-video.recording');
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

test('a light frame loop: under an eighth of a core at 1280 x 800, no timer a frame, 70 passes a second', async () => {
  const p = await newPage({ viewport: { width: 1280, height: 800 } });
  await p.addInitScript(() => {
    window.timers = 0;
    const real = window.setTimeout;
    window.setTimeout = (...a) => { ++window.timers; return real(...a); };
  });
  await p.goto(url);
  await p.waitForSelector('body[data-state="flying"]');
  await p.waitForTimeout(1000);
  const cdp = await p.context().newCDPSession(p);
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find(m => m.name === 'TaskDuration').value;
  const at0 = await p.evaluate(() => [flyover.passes(), performance.now(), window.timers]);
  const task0 = await task();
  await p.waitForTimeout(10000);
  const task1 = await task();
  const at1 = await p.evaluate(() => [flyover.passes(), performance.now(), window.timers]);
  const seconds = (at1[1] - at0[1]) / 1000;
  // DevTools' measure: the time the main thread's tasks took.
  const share = (task1 - task0) / seconds;
  const rate = (at1[0] - at0[0]) / seconds;
  console.log(`# main thread ${(100 * share).toFixed(1)} % of a core, ${rate.toFixed(2)} passes/s, ` +
              `${at1[2] - at0[2]} timers`);
  assert.ok(share <= 0.12, `the main thread took ${(100 * share).toFixed(1)} % of a core`);
  assert.ok(Math.abs(rate - 70.086) < 0.7, `${rate.toFixed(2)} passes a second`);
  assert.ok(at1[2] - at0[2] <= seconds * 60, `${at1[2] - at0[2]} timers in ${seconds.toFixed(1)} s`);
  await p.context().close();
});

test('the page flies opened straight from disk, and saves a video there', async () => {
  await page.goto('file://' + path.resolve(env('FLYOVER_SITE'), 'index.html'));
  await page.waitForSelector('body[data-state="flying"]');
  await page.waitForFunction(() => flyover.passes() > 10);
  await page.click('#save-video');
  await page.waitForSelector('#save-video.recording');
  await page.waitForTimeout(500);
  const [d] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.click('#save-video')]);
  const file = path.join(artifacts, 'disk-' + d.suggestedFilename());
  await d.saveAs(file);
  assert.ok(probeVideo(file).starts.length > 20);
});

test('no page errors', () => {
  assert.deepEqual(problems, []);
});
