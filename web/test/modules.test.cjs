// The page's modules, under Node: the compiled engine exports exactly the
// functions they call, so an export that lost its EMSCRIPTEN_KEEPALIVE, or
// one no module calls any more, fails here rather than on some path a
// browser test may not take; and no module imports itself through others,
// since in such a loop which module's code runs first, and so which of their
// bindings are still unset, depends on which of them is imported first.
// Environment: FLYOVER_SITE (the built site), ESBUILD (the bundler's module).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const env = name => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const src = path.join(__dirname, '..', 'src');
const sources = fs.readdirSync(src).filter(f => f.endsWith('.js')).map(f => path.join(src, f));

test('the engine exports the functions the page calls, and no others', async () => {
  const called = new Set();
  for (const file of sources) {
    const text = fs.readFileSync(file, 'utf8');
    for (const [name] of text.matchAll(/\b_web_\w+/g)) called.add(name);
    for (const [, name] of text.matchAll(/\bccall\(\s*'(web_\w+)'/g)) called.add(`_${name}`);
  }
  const m = await require(path.resolve(env('FLYOVER_SITE'), 'flyover.js'))({});
  const exported = Object.keys(m).filter(k => k.startsWith('_web_') && typeof m[k] === 'function');
  assert.deepEqual(exported.sort(), [...called].sort());
  // The page hands bytes over through the module's heap.
  assert.equal(typeof m._malloc, 'function');
  assert.equal(typeof m._free, 'function');
});

test('no module imports itself through others', () => {
  const { metafile } = require(env('ESBUILD')).buildSync({
    entryPoints: sources, bundle: true, write: false, metafile: true, packages: 'external',
    format: 'esm', outdir: 'unwritten', logLevel: 'silent',
  });
  const imports = file => metafile.inputs[file].imports.filter(i => !i.external).map(i => i.path);
  const cycles = [];
  const done = new Set();
  const visit = (file, stack) => {
    if (stack.includes(file)) return cycles.push([...stack.slice(stack.indexOf(file)), file].join(' -> '));
    if (done.has(file)) return;
    for (const next of imports(file)) visit(next, [...stack, file]);
    done.add(file);
  };
  for (const file of Object.keys(metafile.inputs)) visit(file, []);
  assert.deepEqual(cycles, []);
});
