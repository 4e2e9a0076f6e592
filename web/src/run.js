// The paced run: started, ended, restarted with a flight to replay.
import { engine, withBytes, withText, text } from './engine.js';
import { $, body, setState, showMessage } from './ui.js';

let run = null;            // the promise of the run under way
let pendingFlight = false; // a loaded flight waits for the run under way to end

export const running = () => run !== null;

// Told when a run starts and when it has ended (Save video follows them, and
// the buttons forget what they sent the run before).
const starts = [], ends = [];
export function onRun(start, end = () => {}) {
  starts.push(start);
  ends.push(end);
}

export async function fly() {
  $('ended').hidden = true;
  $('screen').focus();
  starts.forEach(f => f());
  run = engine().ccall('web_fly', 'number', [], [], { async: true });
  await run;
  run = null;
  ends.forEach(f => f());
  if (pendingFlight) {
    pendingFlight = false;
    fly();
    return;
  }
  setState('ended', 'The run has ended.');
  $('ended-text').textContent = 'The run has ended.';
  $('ended').hidden = false;
  $('again').focus();
}

// The mode the engine sets at its start: a replay or a live flight.
export function started() {
  const m = engine();
  if (body.dataset.state.startsWith('trace')) return;
  if (m._web_replaying()) setState('replaying', 'Replaying a flight. Esc ends it.');
  else setState('flying', 'Flying. The arrows steer, Z speeds up, Esc ends the run.');
}

export function replayDone() {
  if (body.dataset.state === 'replaying')
    setState('flying', 'The flight has been replayed; the keys steer again.');
}

// Replaying: the flight (bytes, read as the capture tool reads a file) is
// parsed in full before anything is flown, so a bad one flies nothing; a good
// one ends the run under way and starts afresh. A bad one that comes while a
// good one waits to start, or replays, leaves that one to fly, and says so.
export function replay(bytes, source) {
  const m = engine();
  const ok = withBytes(bytes, (ptr, size) =>
    withText(source, src => m._web_load_flight(ptr, size, src))) === 0;
  if (!ok) {
    // Whether the good one has started yet or not, it is what flies.
    const why = text(m._web_error());
    refuse(pendingFlight || (run && m._web_replaying())
      ? `${why}. It was not flown; the flight opened before it replays.`
      : `${why}. Nothing was flown.`);
    return;
  }
  showMessage('');
  restart();
}

// A new run, once the one under way (if any) has ended as Esc ends it.
export function restart() {
  if (run) {
    pendingFlight = true;
    engine()._web_stop();
  } else {
    fly();
  }
}

export function refuse(message) {
  showMessage(message);
  if (!run) {
    setState('flight-error', message);
    $('ended-text').textContent = 'Nothing is flying.';
    $('again').textContent = 'Fly';
    $('ended').hidden = false;
  }
}

export function again() {
  $('again').blur();
  $('again').textContent = 'Start again';
  if (!run) {
    showMessage('');
    fly();
  }
}
