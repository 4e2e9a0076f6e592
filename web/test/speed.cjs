// Test mode's speed beside the native capture tool's, in one session: each
// round runs `flyover-capture --trace --frames N --time`, the page's
// ?trace=N in headless Chromium and the same run under Node, one after the
// other, and the medians and the median of the rounds' ratios come last.
//   node speed.cjs CAPTURE URL SITE/flyover.js PASSES ROUNDS
// Environment: PLAYWRIGHT_CORE (module path), CHROMIUM (the browser).
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const [, , capture, url, engine, passesArg, roundsArg] = process.argv;
const passes = Number(passesArg), rounds = Number(roundsArg);
if (!capture || !url || !engine || !(passes > 0) || !(rounds > 0)) {
  console.error('usage: node speed.cjs CAPTURE URL SITE/flyover.js PASSES ROUNDS');
  process.exit(2);
}
const { chromium } = require(process.env.PLAYWRIGHT_CORE);

function native() {
  const r = spawnSync(capture, ['--trace', '--frames', String(passes), '--time'],
                      { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  const m = /(\d+) passes\/s/.exec(r.stderr);
  if (r.status !== 0 || !m) throw new Error(`${capture}: ${r.stderr || r.error}`);
  return Number(m[1]);
}

async function inBrowser(page) {
  await page.goto(`${url}?trace=${passes}&speed=${Math.random()}`);
  await page.waitForSelector('body[data-state="trace-done"]', { timeout: 600000 });
  return Number((await page.textContent('#status')).match(/(\d+) passes\/s/)[1]);
}

const createFlyover = require(path.resolve(engine));
async function underNode(m) {
  const count = Buffer.from(`${passes}\0`);
  const text = m._malloc(count.length);
  m.HEAPU8.set(count, text);
  const t0 = process.hrtime.bigint();
  const done = await m.ccall('web_trace', 'number', ['number', 'number', 'number'], [text, 0, 0],
                             { async: true });
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  m._free(text);
  if (done < 0) throw new Error(`the engine refused the run: ${m.UTF8ToString(m._web_trace_error())}`);
  return Math.round(done / seconds);
}

const median = xs => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function main() {
  const root = process.getuid && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM, headless: true, chromiumSandbox: !root,
    args: ['--headless', '--no-first-run', ...(root ? ['--no-sandbox'] : [])],
  });
  const page = await browser.newPage();
  const m = await createFlyover({ flyoverTrace: () => {} });
  const rows = [];
  for (let r = 0; r < rounds; ++r) {
    const row = { native: native(), chromium: await inBrowser(page), node: await underNode(m) };
    rows.push(row);
    console.log(`round ${r + 1}: native ${row.native}, Chromium ${row.chromium}, Node ${row.node} passes/s`);
  }
  await browser.close();
  const col = k => rows.map(x => x[k]);
  console.log(`median of ${rounds} rounds of ${passes} passes: native ${median(col('native'))}, ` +
              `Chromium ${median(col('chromium'))}, Node ${median(col('node'))} passes/s`);
  console.log(`median ratio to native: Chromium ${median(rows.map(x => x.chromium / x.native)).toFixed(3)}, ` +
              `Node ${median(rows.map(x => x.node / x.native)).toFixed(3)}`);
}
main().then(() => process.exit(0), e => {
  console.error(`speed: ${e.message}`);
  process.exit(1);
});
