// Test mode: ?trace=N[&keys=SCRIPT] (or the same after #) runs the capture
// tool's scripted run unpaced; an address that tool would refuse as options
// (a name given twice, keys with no trace) runs nothing. The trace is kept as
// the parts of a file, in the browser's blob store rather than the page's
// memory, and only its last lines are shown; Save trace downloads the whole.
import { engine, text } from './engine.js';
import { $, setState, download } from './ui.js';

const kShownLines = 300;
const decoder = new TextDecoder();
let parts = [];       // Blobs of trace bytes, in order
let pending = [];     // this batch's byte arrays, not yet a Blob
let pendingBytes = 0;
let tail = '';        // the last lines, at most kShownLines of them
let dirty = false;

export function traceBytes(bytes) {
  pending.push(bytes);
  pendingBytes += bytes.length;
  if (pendingBytes >= 1 << 20) flush();
  // The shown tail needs only the end of the text: a trace line is under
  // 256 bytes, so this many hold the last lines whole.
  const keep = 256 * (kShownLines + 1);
  const lines = bytes.length > keep
    ? decoder.decode(bytes.subarray(bytes.length - keep)).split('\n').slice(1)
    : (tail + decoder.decode(bytes)).split('\n');
  tail = lines.slice(-kShownLines - 1).join('\n');
  dirty = true;
}

function flush() {
  if (pending.length) parts.push(new Blob(pending));
  pending = [];
  pendingBytes = 0;
  // Thousands of small Blobs are one Blob of them, without copying.
  if (parts.length >= 256) parts = [new Blob(parts)];
}

export const traceBlob = () => {
  flush();
  return new Blob(parts, { type: 'text/plain' });
};

function show() {
  if (!dirty) return;
  dirty = false;
  $('trace').textContent = tail.replace(/\n?$/, '\n');
}

const kNames = ['trace', 'keys'];
export const isTestMode = params => kNames.some(name => params.has(name));

// Why the address is refused, "" if it is not: a name given twice in the
// capture tool's words, under the address's names. Keys with no trace, which
// the tool takes as a run with no output, are refused in the same manner
// rather than dropped: the page would fly live, and a test reading it would
// pass on a run that never took its script.
function addressError(params) {
  const seen = new Set();
  for (const [name] of params) {
    if (!kNames.includes(name)) continue;
    if (seen.has(name)) return `${name} is given more than once`;
    seen.add(name);
  }
  return seen.has('trace') ? '' : 'keys cannot be used without trace';
}

export async function runTrace(params) {
  const m = engine();
  const count = params.get('trace');
  const keys = params.get('keys') || '';
  $('trace-view').hidden = false;
  const refused = addressError(params);
  if (refused) {
    setState('trace-error', `error: ${refused}`);
    return;
  }
  setState('trace-running', `Test run: ${count} passes, unpaced.`);
  const shower = setInterval(show, 250);
  const t0 = performance.now();
  const countBytes = new TextEncoder().encode(count + '\0');
  const keyBytes = new TextEncoder().encode(keys);
  const c = m._malloc(countBytes.length), k = m._malloc(keyBytes.length + 1);
  m.HEAPU8.set(countBytes, c);
  m.HEAPU8.set(keyBytes, k);
  const done = await m.ccall('web_trace', 'number', ['number', 'number', 'number'],
                             [c, k, keyBytes.length], { async: true });
  m._free(c);
  m._free(k);
  const seconds = (performance.now() - t0) / 1000;
  clearInterval(shower);
  flush();
  show();
  if (done < 0) {
    setState('trace-error', `error: ${text(m._web_trace_error())}`);
    return;
  }
  const crc = (m._web_trace_crc() >>> 0).toString(16).toUpperCase().padStart(8, '0');
  $('trace-digest').textContent =
    `The whole trace: ${m._web_trace_bytes()} bytes, CRC-32 ${crc}; the last ${kShownLines} lines below.`;
  setState('trace-done', `Test run: ${done} passes completed in ${seconds.toFixed(3)} s, ` +
                         `${Math.round(done / seconds)} passes/s.`);
}

export function wireTrace() {
  $('save-trace').addEventListener('click', () => download(traceBlob(), 'flyover-trace.txt'));
}
