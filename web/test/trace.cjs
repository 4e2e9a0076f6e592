// Runs the compiled page engine's test mode under Node and prints its trace,
// byte for byte what `flyover-capture --trace` prints for the same run.
//   node trace.cjs SITE/flyover.js FRAMES [KEYFILE]
'use strict';
const fs = require('fs');
const path = require('path');

const [, , engine, frames, keys] = process.argv;
if (!engine || frames === undefined) {
  console.error('usage: node trace.cjs SITE/flyover.js FRAMES [KEYFILE]');
  process.exit(2);
}
const createFlyover = require(path.resolve(engine));
createFlyover({ flyoverTrace: bytes => fs.writeSync(1, bytes) }).then(async m => {
  const script = keys ? fs.readFileSync(keys) : Buffer.alloc(0);
  const count = Buffer.from(frames + '\0');
  const c = m._malloc(count.length), k = m._malloc(script.length + 1);
  m.HEAPU8.set(count, c);
  m.HEAPU8.set(script, k);
  const done = await m.ccall('web_trace', 'number', ['number', 'number', 'number'],
                             [c, k, script.length], { async: true });
  if (done < 0) {
    console.error(`error: ${m.UTF8ToString(m._web_trace_error())}`);
    process.exit(2);
  }
});
