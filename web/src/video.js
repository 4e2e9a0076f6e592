// Save video: the flight on screen, from its start, as a video file. The run
// starts again replaying the flight (a replay under way plays again whole;
// a live flight replays what was flown so far, then the keys steer again),
// and every pass is a frame until Save video is pressed again or the run
// ends. The frame loop only posts each pass's colour indices to a worker;
// scaling, encoding and muxing happen there, so the flight keeps its pace.
import { engine } from './engine.js';
import { $, download, showMessage } from './ui.js';
import { onRun, replay, restart } from './run.js';
import { flightText } from './flights.js';
import { kinds, encoderConfig } from './video_config.js';

// 'idle', 'starting' (the worker loads), 'armed' (the next run records),
// 'recording', 'finishing' (the worker completes the file).
let state = 'idle';
let worker = null;
let kind = null;
let workerUrl = null;

// Why this browser cannot save a video, or '' when it can.
function unavailable() {
  if (typeof VideoEncoder === 'function' && typeof VideoFrame === 'function' && typeof Worker === 'function')
    return '';
  if (!isSecureContext)
    return 'Save video needs the page served over HTTPS: browsers offer their video encoder (WebCodecs) only there.';
  return 'Save video needs a browser with WebCodecs\u2019 video encoder, which this one lacks ' +
         '(recent Chrome, Edge, Firefox and Safari have it).';
}

function show() {
  const button = $('save-video');
  button.textContent = { starting: 'Starting video…', armed: 'Stop video', recording: 'Stop video',
                         finishing: 'Saving video…' }[state] || 'Save video';
  // The label says what pressing does, so the button is no toggle.
  button.classList.toggle('recording', state === 'armed' || state === 'recording');
  button.disabled = state === 'starting' || state === 'finishing';
  if (!button.hasAttribute('aria-disabled'))
    button.title = state === 'recording' || state === 'armed'
      ? 'Recording every pass from the start of the flight: press again to stop and save the video'
      : 'Save the flight from its start as a video, until pressed again or the run ends';
}

// The worker's script, loaded only when a video is first saved. It comes as
// a classic script holding the worker's source, and the worker runs from a
// Blob of it: a page opened from disk may load scripts but not workers.
function loadWorker() {
  if (workerUrl) return workerUrl;
  workerUrl = new Promise((resolve, reject) => {
    const script = document.createElement('script');
    const build = new URL(document.querySelector('script[src*="page.js"]').src).search;
    script.src = `video-worker.js${build}`;
    script.onload = () => resolve(URL.createObjectURL(
      new Blob([globalThis.flyoverVideoWorker], { type: 'text/javascript' })));
    script.onerror = () => {
      workerUrl = null;
      script.remove();
      reject(new Error('its encoder could not be loaded'));
    };
    document.head.append(script);
  });
  return workerUrl;
}

async function chooseKind() {
  for (const k of kinds)
    for (const codec of k.codecs) {
      try {
        if ((await VideoEncoder.isConfigSupported(encoderConfig(codec, k.format))).supported)
          return { ...k, codec };
      } catch (e) { /* not this one */ }
    }
  throw new Error('this browser encodes neither H.264 nor VP9 at 1280 × 800');
}

function end(message) {
  engine()._web_video_stop();
  if (worker) worker.terminate();
  worker = null;
  state = 'idle';
  show();
  if (message) showMessage(message);
}

function finish() {
  engine()._web_video_stop();
  state = 'finishing';
  show();
  worker.postMessage({ finish: true });
}

function onWorkerMessage({ data }) {
  if (data.error) {
    end(`Save video failed: ${data.error}. Nothing was saved.`);
  } else if (data.behind !== undefined) {
    showMessage(`The video stops at pass ${data.behind}: this device encodes more slowly than the ` +
                'flight flies. The file holds every pass up to there.');
    if (state === 'recording' || state === 'armed') finish();
  } else if (data.done) {
    const { bytes, frames, first, last } = data.done;
    const name = `flyover-flight.${kind.format}`;
    download(new Blob([bytes], { type: kind.type }), name);
    end('');
    $('status').textContent = `Saved ${name}: passes ${first} to ${last}, ${frames} frame${frames > 1 ? 's' : ''}, ` +
      `${(frames / 70.086).toFixed(1)} s, ${(bytes.byteLength / 1e6).toFixed(1)} MB.`;
  }
}

async function begin() {
  state = 'starting';
  show();
  try {
    kind = await chooseKind();
    worker = new Worker(await loadWorker());
    worker.postMessage({ start: { codec: kind.codec, format: kind.format } });
    await new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => (data.ready ? resolve() : reject(new Error(data.error)));
      worker.onerror = e => reject(new Error(e.message || 'its encoder did not start'));
    });
  } catch (e) {
    end(`Save video cannot start: ${e.message}.`);
    return;
  }
  worker.onmessage = onWorkerMessage;
  worker.onerror = e => end(`Save video failed: ${e.message}. Nothing was saved.`);
  const m = engine();
  m._web_video_arm();
  state = 'armed';
  show();
  if (m._web_replay_again()) {
    restart();
  } else {
    replay(new TextEncoder().encode(flightText() || '\n'), 'this flight');
  }
}

// The engine's hook, once per pass while a video records.
export function videoFrame(pass, indices, table) {
  if (state !== 'recording') return;
  worker.postMessage({ pass, indices, table }, table ? [indices.buffer, table.buffer] : [indices.buffer]);
}

export function wireVideo(refocus) {
  const button = $('save-video');
  const why = unavailable();
  if (why) {
    // Still focusable and pressable, so every user can learn why.
    button.setAttribute('aria-disabled', 'true');
    button.title = why;
  }
  button.addEventListener('click', () => {
    if (why) showMessage(why);
    else if (!engine()) return;
    else if (state === 'idle') begin();
    else if (state === 'armed' || state === 'recording') finish();
    refocus();
  });
  onRun(() => {
    if (state === 'armed') state = 'recording';
  }, () => {
    if (state === 'recording') finish();
  });
  show();
}
