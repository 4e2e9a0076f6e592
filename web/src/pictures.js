// The picture: shown on the canvas as the engine hands it over, and saved as
// the capture tool's PNG.
import { engine, crc32 } from './engine.js';
import { $, download } from './ui.js';
import { deflate } from './streams.js';

// Sharp scaling: nearest neighbour by whole factors into the canvas's own
// pixels (320kx x 200ky), then the compositor scales the canvas linearly
// down to the picture's place, which is a copy pixel for pixel at whole
// multiples. The place and the factors come from the C++ side
// (host/image/placement), in device pixels, as the window's do. Each pass
// costs one small upload and one scaled copy; the page is not redrawn.
const canvas = $('screen');
// Desynchronised: the canvas reaches the screen without a compositor commit
// of its pixels each frame, which took a third of the page's frame loop.
const ctx = canvas.getContext('2d', { alpha: false, desynchronized: true });
const small = document.createElement('canvas');
small.width = 320;
small.height = 200;
const smallCtx = small.getContext('2d');
const image = smallCtx.createImageData(320, 200);
let place = '';

export function present(pixels, cw, ch, x, y, w, h, kx, ky) {
  if (canvas.width !== 320 * kx || canvas.height !== 200 * ky) {
    canvas.width = 320 * kx;
    canvas.height = 200 * ky;
  }
  const ratio = devicePixelRatio || 1;
  const box = `${x / ratio}px ${y / ratio}px ${w / ratio}px ${h / ratio}px`;
  if (box !== place) {
    place = box;
    Object.assign(canvas.style, { left: `${x / ratio}px`, top: `${y / ratio}px`,
                                  width: `${w / ratio}px`, height: `${h / ratio}px` });
  }
  image.data.set(pixels);
  smallCtx.putImageData(image, 0, 0);
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(small, 0, 0, canvas.width, canvas.height);
}

// The frame on screen as a 320 x 200 palette PNG with the colour table's
// 8-bit levels, as the capture tool writes it at scale 1.
function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(0, out.subarray(4, 8 + data.length)));
  return out;
}

async function pictureBlob(indices, palette) {
  const rows = new Uint8Array(200 * 321);
  for (let y = 0; y < 200; ++y) rows.set(indices.subarray(y * 320, y * 320 + 320), y * 321 + 1);
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, 320);
  new DataView(header.buffer).setUint32(4, 200);
  header.set([8, 3, 0, 0, 0], 8);
  // The display's pixels are 5 wide to 6 tall.
  const phys = new Uint8Array(9);
  new DataView(phys.buffer).setUint32(0, 6);
  new DataView(phys.buffer).setUint32(4, 5);
  return new Blob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header), chunk('PLTE', palette), chunk('pHYs', phys),
    chunk('IDAT', await deflate(rows)), chunk('IEND', new Uint8Array(0))], { type: 'image/png' });
}

// Save picture: the picture and its pass are taken together at the click, so
// the name is the pass of the frame saved, however far the run goes on.
export async function savePicture() {
  const m = engine();
  const pass = String(Math.round(m._web_shown_pass())).padStart(6, '0');
  const indices = m.HEAPU8.slice(m._web_shown_indices(), m._web_shown_indices() + 64000);
  const palette = m.HEAPU8.slice(m._web_shown_palette(), m._web_shown_palette() + 768);
  download(await pictureBlob(indices, palette), `flyover-frame-${pass}.png`);
}
