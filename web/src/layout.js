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

// The stage's size in device pixels, which the picture is drawn at: the
// browser's own count where it gives one (exact at any ratio, and reported
// again when the ratio changes), else the CSS size times the ratio, measured
// again when the ratio changes. The engine hears of every change.
let stage = [0, 0];
export const stageSize = () => stage;

function watchStage() {
  const element = $('stage');
  const observer = new ResizeObserver(entries => {
    const entry = entries[entries.length - 1];
    const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    const ratio = devicePixelRatio || 1;
    stage = device ? [device.inlineSize, device.blockSize]
      : [Math.round(entry.contentRect.width * ratio), Math.round(entry.contentRect.height * ratio)];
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
  const watchRatio = () => matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
    observer.unobserve(element);
    observe();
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
