// Runs the compiled page engine's test mode under Node and prints its trace,
// line for line what `flyover-capture --trace` prints for the same run.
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
const lines = [];
createFlyover({ flyoverTraceLine: line => lines.push(line) }).then(async m => {
  const script = keys ? fs.readFileSync(keys, 'utf8') : '';
  const size = m.lengthBytesUTF8(script);
  const text = m._malloc(size + 1);
  m.stringToUTF8(script, text, size + 1);
  const done = await m.ccall('web_trace', 'number', ['number', 'number', 'number'],
                             [Number(frames), text, size], { async: true });
  m._free(text);
  process.stdout.write(lines.join('\n') + '\n');
  if (done < 0) process.exit(2);
});
