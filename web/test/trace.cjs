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
  const done = await m.ccall('web_trace', 'number', ['number', 'string'], [Number(frames), script],
                             { async: true });
  process.stdout.write(lines.join('\n') + '\n');
  if (done < 0) process.exit(2);
});
