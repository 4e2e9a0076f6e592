// The page around the engine: draws the pictures the engine hands over,
// starts runs, shows when a run has ended; keeps, opens and shares flights,
// and saves them as videos;
// on-screen buttons for touch and the game controller; and the test mode
// (?trace=N[&keys=SCRIPT], or the same after #) with the capture tool's
// trace lines.
import { load, text } from './engine.js';
import { $ } from './ui.js';
import { present, savePicture } from './pictures.js';
import { fly, started, replayDone, again } from './run.js';
import { wireInput } from './input.js';
import { wireFlights, flightFromLink, flightText } from './flights.js';
import { wireLayout, wireApp, stageSize } from './layout.js';
import { isTestMode, runTrace, traceBytes, traceBlob, wireTrace } from './testmode.js';
import { videoFrame, wireVideo } from './video.js';

// Test mode reads the query where it names one of its parameters, else the
// fragment, which no server sees and so no server caps.
const hashParams = new URLSearchParams(location.hash.slice(1));
const queryParams = new URLSearchParams(location.search);
const params = isTestMode(queryParams) ? queryParams : hashParams;

const refocus = () => $('screen').focus();

wireApp();
wireInput();
wireFlights(refocus);
wireLayout(refocus);
wireTrace();
wireVideo(refocus);
$('save-picture').addEventListener('click', async () => { await savePicture(); refocus(); });
$('again').addEventListener('click', again);

load({
  flyoverPresent: present,
  flyoverModeSet: mode => { if (mode === 0x13) started(); },
  flyoverReplayDone: replayDone,
  flyoverTrace: traceBytes,
  flyoverVideoFrame: videoFrame,
}).then(m => {
  // For a look from the console (and the tests): passes so far, the trace
  // line of the picture on screen, the flight's recording, and test mode's
  // trace (a Blob: .text(), or .slice(from, to) for a piece).
  window.flyover = {
    passes: () => m._web_passes(),
    stateLine: () => text(m._web_state_line()),
    flight: flightText,
    replaying: () => !!m._web_replaying(),
    trace: traceBlob,
  };
  m._web_init();
  m._web_resize(...stageSize());
  if (isTestMode(params)) runTrace(params);
  else if (hashParams.has('flight')) flightFromLink(hashParams.get('flight'));
  else fly();
});
