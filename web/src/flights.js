// Flights kept and shared: Save flight, Open flight (or a dropped file), and
// links that carry a flight in the fragment.
import { engine, text } from './engine.js';
import { $, body, download } from './ui.js';
import { replay, refuse } from './run.js';
import { gzip, gunzipAtMost } from './streams.js';

const kMaxFlightBytes = 32 << 20;
const flightText = () => text(engine()._web_flight());
export { flightText };

function saveFlight() {
  download(new Blob([flightText()], { type: 'text/plain' }), 'flyover-flight.txt');
}

async function openFile(file) {
  if (!file) return;
  if (file.size > kMaxFlightBytes) {
    refuse(`${file.name}: larger than ${kMaxFlightBytes >> 20} MB, not a flight. Nothing was flown.`);
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    refuse(`${file.name}: cannot be read (${e.message}). Nothing was flown.`);
    return;
  }
  replay(bytes, file.name);
}

// Copy link: the flight in the fragment, gzip (whose check sum and length
// catch a cut-off link) in base64url.
function toBase64url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
function fromBase64url(packed) {
  if (!/^[A-Za-z0-9_-]*$/.test(packed)) throw new Error('not base64url');
  const s = atob(packed.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(s, c => c.charCodeAt(0));
}

let ownHash = null;  // the fragment the page set itself

async function copyLink() {
  const packed = await gzip(new TextEncoder().encode(flightText()));
  ownHash = '#flight=' + toBase64url(packed);
  history.replaceState(null, '', ownHash);
  let copied = false;
  try {
    await navigator.clipboard.writeText(location.href);
    copied = true;
  } catch (e) { /* no clipboard here: the address bar has it */ }
  $('status').textContent = copied
    ? `Link copied (${location.href.length} characters); it replays this flight.`
    : 'The link in the address bar replays this flight.';
}

export async function flightFromLink(packed) {
  ownHash = location.hash;
  let bytes;
  try {
    bytes = await gunzipAtMost(fromBase64url(packed), kMaxFlightBytes);
  } catch (e) {
    refuse(e.message === 'too large'
      ? `This flight link holds more than ${kMaxFlightBytes >> 20} MB, not a flight. Nothing was flown.`
      : 'This flight link is damaged or incomplete. Nothing was flown.');
    return;
  }
  replay(bytes, 'link');
}

export function wireFlights(refocus) {
  const flightFile = $('flight-file');
  $('save-flight').addEventListener('click', () => { saveFlight(); refocus(); });
  $('open-flight').addEventListener('click', () => flightFile.click());
  flightFile.addEventListener('change', () => {
    const file = flightFile.files[0];
    flightFile.value = '';
    openFile(file);
    refocus();
  });
  $('copy-link').addEventListener('click', async () => { await copyLink(); refocus(); });
  window.addEventListener('dragover', e => {
    e.preventDefault();
    body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => body.classList.remove('dragging'));
  window.addEventListener('drop', e => {
    e.preventDefault();
    body.classList.remove('dragging');
    if (engine() && !body.dataset.state.startsWith('trace')) openFile(e.dataTransfer.files[0]);
  });
  // A flight link pasted into this tab changes only the fragment.
  window.addEventListener('hashchange', () => {
    if (location.hash !== ownHash) location.reload();
  });
}
