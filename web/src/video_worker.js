// Save video's worker: each pass's colour indices become a 1280 x 800 frame
// (every pixel a 4 x 4 block, so 4:2:0 colour never straddles a pixel edge),
// timed on the pass clock, encoded by WebCodecs and muxed by mediabunny into
// a file kept in memory until it is handed back whole.
//
// From the page: { start: { codec, format } }, then { pass, indices, table }
// for every pass in order (table: the colour table as 256 Y', 256 Cb, 256 Cr,
// or null when it has not changed), then { finish: true }.
// To the page: { ready }, { behind: PASS } (frames after PASS are dropped),
// { done: { bytes, frames, first, last } }, or { error: MESSAGE }.
import { BufferTarget, EncodedPacket, EncodedVideoPacketSource, Mp4OutputFormat, Output,
  WebMOutputFormat } from 'mediabunny';
import { encoderConfig } from './video_config.js';

const kWidth = 1280, kHeight = 800;
const kPassesPerSecond = 70.086;
// A pass's start in microseconds, as WebCodecs counts: from the pass clock,
// never the wall clock, so a slow device still saves an exactly timed file.
const stamp = pass => Math.round(pass * 1e6 / kPassesPerSecond);
// The colour table's Y'CbCr is BT.709 in limited range, and the file says so.
const colorSpace = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };
// Frames handed to the encoder and not yet encoded: enough to keep its
// threads busy, few enough that the 1.5 MB frames stay out of memory.
const kEncoding = 4;
// Passes waiting as colour indices (64 KB each) while the encoder is behind:
// 20 seconds of flight. Past that the device cannot keep up, and the video
// ends there rather than let memory grow without bound or skip a frame.
const kMaxWaiting = 20 * 70;
// A key frame every four seconds or so, for players to seek to.
const kKeyEvery = 280;

let encoder = null, output = null, source = null;
let adding = Promise.resolve();
let failed = false, stopped = false, finishing = false;
let table = null;
const waiting = [];
let frames = 0, first = 0, last = 0, accepted = 0;

function fail(e) {
  if (failed) return;
  failed = true;
  postMessage({ error: e && e.message ? e.message : String(e) });
}

function start({ codec, format }) {
  output = new Output({
    format: format === 'mp4' ? new Mp4OutputFormat({ fastStart: 'in-memory' }) : new WebMOutputFormat(),
    target: new BufferTarget(),
  });
  source = new EncodedVideoPacketSource(format === 'mp4' ? 'avc' : 'vp9');
  output.addVideoTrack(source, { frameRate: kPassesPerSecond });
  encoder = new VideoEncoder({
    output: (chunk, meta) => {
      const packet = EncodedPacket.fromEncodedChunk(chunk);
      // The display's pixels are 5 wide to 6 tall: the blocks are square, so
      // the container carries the picture's 4:3.
      const m = meta && meta.decoderConfig
        ? { ...meta, decoderConfig: { ...meta.decoderConfig, colorSpace, displayAspectWidth: 4, displayAspectHeight: 3 } }
        : meta;
      adding = adding.then(() => source.add(packet, m)).catch(fail);
    },
    error: fail,
  });
  encoder.configure(encoderConfig(codec, format));
  // Browsers whose encoder does not say when its queue shrinks are asked.
  if ('ondequeue' in encoder) encoder.addEventListener('dequeue', pump);
  else setInterval(pump, 5);
  return output.start();
}

// The frame of one pass, from the colour indices through the table.
function frameOf(pass, indices) {
  const data = new Uint8Array(kWidth * kHeight * 3 / 2);
  const luma = new Uint32Array(data.buffer, 0, kWidth * kHeight / 4);
  const cb = new Uint16Array(data.buffer, kWidth * kHeight, kWidth * kHeight / 8);
  const cr = new Uint16Array(data.buffer, kWidth * kHeight * 5 / 4, kWidth * kHeight / 8);
  for (let row = 0; row < 200; ++row) {
    const from = row * 320, y = row * 4 * 320, c = row * 2 * 320;
    for (let x = 0; x < 320; ++x) {
      const i = indices[from + x];
      luma[y + x] = table[i] * 0x01010101;
      cb[c + x] = table[256 + i] * 0x0101;
      cr[c + x] = table[512 + i] * 0x0101;
    }
    luma.copyWithin(y + 320, y, y + 320);
    luma.copyWithin(y + 640, y, y + 640);
    cb.copyWithin(c + 320, c, c + 320);
    cr.copyWithin(c + 320, c, c + 320);
  }
  return new VideoFrame(data, {
    format: 'I420', codedWidth: kWidth, codedHeight: kHeight, colorSpace,
    timestamp: stamp(pass), duration: stamp(pass + 1) - stamp(pass),
  });
}

function pump() {
  while (!failed && waiting.length && encoder.encodeQueueSize < kEncoding) {
    const f = waiting.shift();
    if (f.table) table = f.table;
    const frame = frameOf(f.pass, f.indices);
    try {
      encoder.encode(frame, { keyFrame: frames % kKeyEvery === 0 });
    } catch (e) {
      fail(e);
    }
    frame.close();
    if (!frames) first = f.pass;
    last = f.pass;
    ++frames;
  }
  if (finishing && !waiting.length && !failed) {
    finishing = false;
    finish().catch(fail);
  }
}

async function finish() {
  if (!frames) throw new Error('no pass was recorded');
  await encoder.flush();
  await adding;
  if (failed) return;
  await output.finalize();
  const bytes = output.target.buffer;
  postMessage({ done: { bytes, frames, first, last } }, [bytes]);
}

let started = null;
onmessage = async ({ data }) => {
  if (data.start) {
    started = start(data.start).then(() => postMessage({ ready: true }), fail);
    return;
  }
  await started;
  if (failed) return;
  if (data.finish) {
    finishing = true;
    pump();
  } else if (!stopped) {
    if (waiting.length >= kMaxWaiting) {
      stopped = true;
      postMessage({ behind: accepted });
      return;
    }
    accepted = data.pass;
    waiting.push(data);
    pump();
  }
};
