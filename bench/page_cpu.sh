#!/usr/bin/env bash
# Processor time of the page flying in headless Chromium (software
# compositing), every Chromium process together:
#   bench/page_cpu.sh [BUILD_DIR [SECONDS [RUNS [WIDTH HEIGHT]]]]
# (defaults: build-web 20 3 1280 800). Serves BUILD_DIR/site (build it first
# with ./web/tools/build.sh BUILD_DIR), opens the page in a fresh headless
# Chromium with a WIDTH x HEIGHT viewport, lets it fly 3 s, then sums the user
# and system time of the browser and all its descendants from /proc/PID/stat
# over SECONDS, by process type, and the renderer's main thread on its own.
# Prints each run and the medians, in percent of one core, beside the goals.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-web}
secs=${2:-20}
runs=${3:-3}
width=${4:-1280}
height=${5:-800}
[ -f "$out/site/index.html" ] || { echo "no $out/site: run ./web/tools/build.sh $out first" >&2; exit 1; }
. web/tools/browser.sh
npm_dir=$out/npm
npm_modules "$npm_dir"
serve_page /dev/null "$out"
PLAYWRIGHT_CORE="$(realpath "$npm_dir")/node_modules/playwright-core" CHROMIUM="$(command -v chromium)" \
  HZ="$(getconf CLK_TCK)" node - "http://127.0.0.1:$port/" "$secs" "$runs" "$width" "$height" <<'EOF'
const fs = require('fs');
const { chromium } = require(process.env.PLAYWRIGHT_CORE);
const [url, secs, runs, width, height] = process.argv.slice(2);
const hz = Number(process.env.HZ);
const root = process.getuid() === 0;

const ticks = stat => {
  // The command name may hold spaces; the fields after it are fixed.
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { ppid: Number(f[1]), cpu: Number(f[11]) + Number(f[12]) };
};
const read = file => { try { return fs.readFileSync(file, 'utf8'); } catch { return null; } };

// Every process under this one (which started the browser), keyed by pid:
// its type (--type=, the browser itself having none) and its ticks; the
// renderer's main thread too.
function sample(top) {
  const all = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = read(`/proc/${name}/stat`);
    if (stat) all.set(Number(name), ticks(stat));
  }
  const out = new Map();
  const under = pid => { for (let p = pid; p > 1; p = all.get(p)?.ppid ?? 0) if (p === top) return true; return false; };
  for (const [pid, t] of all) {
    if (pid === top || !under(pid)) continue;
    // Chromium rewrites its processes' command lines as one string.
    const type = /--type=(\S+)/.exec((read(`/proc/${pid}/cmdline`) || '').replace(/\0/g, ' '));
    const kind = type ? type[1] : 'browser';
    const main = kind === 'renderer' ? ticks(read(`/proc/${pid}/task/${pid}/stat`) || '() 0 0 0 0 0 0 0 0 0 0 0 0 0 0').cpu : 0;
    out.set(pid, { kind, cpu: t.cpu, main });
  }
  return out;
}

const median = xs => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

(async () => {
  const results = [];
  for (let r = 0; r < Number(runs); ++r) {
    const browser = await chromium.launch({
      executablePath: process.env.CHROMIUM, headless: true, chromiumSandbox: !root,
      args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             ...(root ? ['--no-sandbox'] : [])],
    });
    const page = await browser.newPage({ viewport: { width: Number(width), height: Number(height) } });
    await page.goto(url);
    await page.waitForSelector('body[data-state="flying"]');
    await page.waitForTimeout(3000);
    const p0 = await page.evaluate(() => [flyover.passes(), performance.now()]);
    const s0 = sample(process.pid);
    await new Promise(done => setTimeout(done, Number(secs) * 1000));
    const s1 = sample(process.pid);
    const p1 = await page.evaluate(() => [flyover.passes(), performance.now()]);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return `${c.width}x${c.height} canvas, ${c.style.width} x ${c.style.height} CSS, DPR ${devicePixelRatio}`;
    });
    await browser.close();
    const wall = (p1[1] - p0[1]) / 1000;
    const by = {};
    let main = 0;
    for (const [pid, b] of s1) {
      const a = s0.get(pid) || { cpu: 0, main: 0 };
      by[b.kind] = (by[b.kind] || 0) + (b.cpu - a.cpu) / hz / wall * 100;
      main += (b.main - a.main) / hz / wall * 100;
    }
    const total = Object.values(by).reduce((x, y) => x + y, 0);
    const rate = (p1[0] - p0[0]) / wall;
    results.push({ total, main, by });
    console.log(`run ${r + 1}: all ${total.toFixed(1)} %, renderer main thread ${main.toFixed(1)} %, ` +
                Object.entries(by).map(([k, v]) => `${k} ${v.toFixed(1)} %`).join(', ') +
                `; ${rate.toFixed(2)} passes/s; ${canvas}`);
  }
  const kinds = [...new Set(results.flatMap(x => Object.keys(x.by)))];
  console.log(`median of ${runs} runs of ${secs} s at ${width} x ${height}: all Chromium processes ` +
              `${median(results.map(x => x.total)).toFixed(1)} % of a core (goal at most 15 %), ` +
              `renderer main thread ${median(results.map(x => x.main)).toFixed(1)} % (goal under 12 %); ` +
              kinds.map(k => `${k} ${median(results.map(x => x.by[k] || 0)).toFixed(1)} %`).join(', '));
})().catch(e => { console.error(e); process.exit(1); });
EOF
