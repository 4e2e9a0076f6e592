// The page around the picture: the help behind its button on small screens,
// fullscreen, and the stage's size in device pixels for the picture.
import { engine } from './engine.js';
import { $, body } from './ui.js';

export function wireLayout(refocus) {
  const help = $('help-toggle');
  help.addEventListener('click', () => {
    const open = body.classList.toggle('help-open');
    help.setAttribute('aria-expanded', String(open));
    help.textContent = open ? 'Hide help' : 'Help';
  });

  const fullscreen = $('fullscreen');
  fullscreen.addEventListener('click', () => {
    fullscreen.blur();
    // On a touch screen the buttons come along.
    const target = body.classList.contains('touch') ? $('play') : $('stage');
    if (document.fullscreenElement) document.exitFullscreen();
    else target.requestFullscreen().catch(() => {});
    refocus();
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    // In fullscreen the browser would take Esc for itself; the program
    // needs it to end the run (holding Esc still leaves fullscreen).
    if (document.fullscreenElement && navigator.keyboard && navigator.keyboard.lock)
      navigator.keyboard.lock(['Escape']).catch(() => {});
  });

  watchStage();
}

// The stage's size in device pixels, which the picture is drawn at: the CSS
// size times the ratio, or where the browser counts the device pixels itself
// and its count is that give or take the rounding, its count, which is
// exact. (An emulated ratio, as DevTools and the tests set it, leaves the
// count at the CSS size.) Measured again when the ratio changes, which a
// resize observer alone does not always report, nor (for an emulated ratio)
// the media query, so each picture shown checks it too; the engine hears of
// every change.
let stage = [0, 0];
let measuredAt = 0;  // the ratio of the last measurement
let measure = () => {};
export const stageSize = () => stage;
export function checkRatio() {
  if ((devicePixelRatio || 1) !== measuredAt) measure();
}

function watchStage() {
  const element = $('stage');
  const observer = new ResizeObserver(entries => {
    const entry = entries[entries.length - 1];
    const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    const ratio = devicePixelRatio || 1;
    measuredAt = ratio;
    const w = entry.contentRect.width * ratio, h = entry.contentRect.height * ratio;
    stage = device && Math.abs(device.inlineSize - w) < 1 && Math.abs(device.blockSize - h) < 1
      ? [device.inlineSize, device.blockSize] : [Math.round(w), Math.round(h)];
    if (engine()) engine()._web_resize(stage[0], stage[1]);
  });
  const observe = () => {
    try {
      observer.observe(element, { box: 'device-pixel-content-box' });
    } catch {
      observer.observe(element);
    }
  };
  observe();
  // Observing again reports the size at once.
  measure = () => {
    measuredAt = devicePixelRatio || 1;
    observer.unobserve(element);
    observe();
  };
  const watchRatio = () => matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
    measure();
    watchRatio();
  }, { once: true });
  watchRatio();
}

// Installed and offline: served over HTTP(S), the page names its manifest and
// lets its service worker keep the site; opened from disk it needs neither.
export function wireApp() {
  if (!/^https?:$/.test(location.protocol)) return;
  const link = document.createElement('link');
  link.rel = 'manifest';
  link.href = 'manifest.webmanifest';
  document.head.append(link);
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
}
