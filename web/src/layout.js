// The page around the picture: the help behind its button on small screens,
// fullscreen, and the picture drawn again when the stage changes size.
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

  // A run shows its pictures as it draws them; between runs the last one is
  // placed again when the stage changes size.
  new ResizeObserver(() => { if (engine()) engine()._web_redraw(); }).observe($('stage'));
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
