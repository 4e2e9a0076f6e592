// The picture: shown on the canvas as the engine hands it over, and saved as
// the capture tool's PNG.
import { engine, crc32 } from './engine.js';
import { $, download } from './ui.js';
import { deflate } from './streams.js';
import { checkRatio } from './layout.js';

// The picture comes scaled already, by the window's own sharp scaler
// (host/image/scaler) on the C++ side, to its place in the stage in device
// pixels (host/image/placement). The canvas is that size, and its CSS size
// that over the device pixel ratio, so the compositor shows it pixel for
// pixel: scaling a larger canvas down there cost the browser's compositing
// more than the scaling costs here. Each new picture is one copy of the
// engine's bytes into the canvas; the page is not redrawn.
const canvas = $('screen');
// Desynchronised: the canvas reaches the screen without a compositor commit
// of its pixels each frame, which took a third of the page's frame loop.
const ctx = canvas.getContext('2d', { alpha: false, desynchronized: true });
// The copies of its box that draw its focus ring (page.css says why).
const ring = $('screen-ring');
let image = null;
let place = '';

export function present(pixels, x, y, w, h) {
  checkRatio();
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  const ratio = devicePixelRatio || 1;
  const box = `${x / ratio} ${y / ratio} ${w / ratio} ${h / ratio}`;
  if (box !== place) {
    place = box;
    const style = { left: `${x / ratio}px`, top: `${y / ratio}px`,
                    width: `${w / ratio}px`, height: `${h / ratio}px` };
    Object.assign(canvas.style, style);
    for (const [name, value] of Object.entries({ x: style.left, y: style.top, w: style.width, h: style.height }))
      ring.style.setProperty(`--${name}`, value);
  }
  if (w === 0 || h === 0) return;
  // The image reads the engine's heap where the pixels are; it is made again
  // only when they move (a new size, or the heap grown).
  if (!image || image.data.buffer !== pixels.buffer || image.data.byteOffset !== pixels.byteOffset ||
      image.width !== w || image.height !== h)
    image = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length), w, h);
  ctx.putImageData(image, 0, 0);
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
