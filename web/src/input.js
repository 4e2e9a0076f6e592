// The buttons, on screen and on a game controller. A button is down while
// any finger or the controller holds it; the engine hears only the changes,
// as the key the button table names.
import { buttons } from './buttons.js';
import { engine, withText } from './engine.js';
import { $, body } from './ui.js';
import { onRun, running } from './run.js';

const touches = buttons.map(() => new Set());  // pointer ids
const padHeld = buttons.map(() => false);
const sent = buttons.map(() => false);
const faces = [];

function applyButtons() {
  const m = engine();
  if (!m || !running()) return;
  buttons.forEach((b, i) => {
    const down = touches[i].size > 0 || padHeld[i];
    if (down !== sent[i]) {
      sent[i] = down;
      withText(b.code, code => m._web_button(code, down ? 1 : 0));
    }
  });
}
// A new run starts with no key held, so what the last one was sent no longer counts.
function resetButtons() { sent.fill(false); }

// The pads' buttons, made from the table. They are shown only for a coarse
// pointer; a mouse user has the keyboard.
function makePads() {
  for (const [i, b] of buttons.entries()) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = b.face;
    button.setAttribute('aria-label', b.name);
    button.dataset.area = b.area;
    $(`pad-${b.pad}`).append(button);
    faces.push(button);
    const up = e => {
      touches[i].delete(e.pointerId);
      button.classList.toggle('held', touches[i].size > 0);
      applyButtons();
    };
    button.addEventListener('pointerdown', e => {
      e.preventDefault();
      button.setPointerCapture(e.pointerId);
      touches[i].add(e.pointerId);
      button.classList.add('held');
      applyButtons();
    });
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('lostpointercapture', up);
  }
}

// Game controllers, in the standard mapping, polled on animation frames only
// while one is connected.
function pollControllers() {
  const held = buttons.map(() => false);
  for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
    if (!pad || !pad.connected) continue;
    const on = i => !!(pad.buttons[i] && pad.buttons[i].pressed);
    buttons.forEach((b, i) => {
      held[i] ||= b.held.some(on) ||
                  (b.stick !== undefined && (pad.axes[b.stick[0]] || 0) * b.stick[1] > 0.5);
    });
  }
  held.forEach((h, i) => { padHeld[i] = h; });
  return held;
}
let polling = false;
function poll() {
  const any = [...(navigator.getGamepads ? navigator.getGamepads() : [])].some(p => p && p.connected);
  pollControllers();
  applyButtons();
  polling = any;
  if (polling) requestAnimationFrame(poll);
}
function startPolling() {
  if (!polling) {
    polling = true;
    requestAnimationFrame(poll);
  }
}

export function wireInput() {
  onRun(resetButtons);
  makePads();
  if (matchMedia('(pointer: coarse)').matches) {
    body.classList.add('touch');
    for (const id of ['pad-left', 'pad-right']) $(id).hidden = false;
    $('play').addEventListener('contextmenu', e => e.preventDefault());
  }
  window.addEventListener('blur', () => {
    touches.forEach(t => t.clear());
    faces.forEach(f => f.classList.remove('held'));
  });
  window.addEventListener('gamepadconnected', startPolling);
  startPolling();
}
