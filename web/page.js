// The page around the engine: draws the pictures the engine hands over,
// starts runs, shows when a run has ended, and the test mode
// (?trace=N[&keys=SCRIPT]) that prints the capture tool's trace lines.
'use strict';
(() => {
  const params = new URLSearchParams(location.search);
  const body = document.body;
  const $ = id => document.getElementById(id);
  const canvas = $('screen'), stage = $('stage'), status = $('status');
  const ended = $('ended'), again = $('again');
  const fullscreen = $('fullscreen'), trace = $('trace');

  function setState(state, text) {
    body.dataset.state = state;
    status.textContent = text;
  }

  // Sharp scaling: nearest neighbour by whole factors to the smallest size
  // that covers the picture's place, then linear down to it. At whole
  // multiples the second step copies pixel for pixel. The place and the
  // factors come from the C++ side (host/common/placement), as the window's do.
  const ctx = canvas.getContext('2d', { alpha: false });
  const small = document.createElement('canvas');
  small.width = 320;
  small.height = 200;
  const smallCtx = small.getContext('2d');
  const image = smallCtx.createImageData(320, 200);
  const large = document.createElement('canvas');
  const largeCtx = large.getContext('2d', { alpha: false });

  function present(pixels, cw, ch, x, y, w, h, kx, ky) {
    if (canvas.width !== cw || canvas.height !== ch) {
      canvas.width = cw;
      canvas.height = ch;
    }
    image.data.set(pixels);
    smallCtx.putImageData(image, 0, 0);
    if (large.width !== 320 * kx || large.height !== 200 * ky) {
      large.width = 320 * kx;
      large.height = 200 * ky;
    }
    largeCtx.imageSmoothingEnabled = false;
    largeCtx.drawImage(small, 0, 0, large.width, large.height);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, cw, ch);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'low';
    ctx.drawImage(large, x, y, w, h);
  }

  const traceLines = [];
  const engine = createFlyover({
    flyoverPresent: present,
    flyoverModeSet: mode => {
      if (mode === 0x13 && body.dataset.state !== 'trace-running')
        setState('flying', 'Flying. The arrows steer, Z speeds up, Esc ends the run.');
    },
    flyoverTraceLine: line => traceLines.push(line),
  });

  let module = null;

  async function fly() {
    ended.hidden = true;
    canvas.focus();
    await module.ccall('web_fly', 'number', [], [], { async: true });
    setState('ended', 'The run has ended.');
    ended.hidden = false;
    again.focus();
  }

  async function runTrace() {
    const frames = Number(params.get('trace'));
    if (!Number.isInteger(frames) || frames < 0) {
      setState('trace-error', 'trace= takes a number of passes.');
      return;
    }
    setState('trace-running', `Test run: ${frames} passes, unpaced.`);
    const done = await module.ccall('web_trace', 'number', ['number', 'string'],
                                    [frames, params.get('keys') || ''], { async: true });
    trace.textContent = traceLines.join('\n') + '\n';
    trace.hidden = false;
    if (done < 0) setState('trace-error', traceLines[traceLines.length - 1] || 'error');
    else setState('trace-done', `Test run: ${done} passes completed.`);
  }

  again.addEventListener('click', () => {
    again.blur();
    if (body.dataset.state === 'ended') fly();
  });

  fullscreen.addEventListener('click', () => {
    fullscreen.blur();
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(() => {});
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    // In fullscreen the browser would take Esc for itself; the program
    // needs it to end the run (holding Esc still leaves fullscreen).
    if (document.fullscreenElement && navigator.keyboard && navigator.keyboard.lock)
      navigator.keyboard.lock(['Escape']).catch(() => {});
  });

  engine.then(m => {
    module = m;
    // For a look from the console (and the tests): passes so far and the
    // trace line of the picture now shown. These call the exports directly:
    // ccall would take the sleeping run's unwound stack for its own.
    window.flyover = {
      passes: () => m._web_passes(),
      stateLine: () => m.UTF8ToString(m._web_state_line()),
      trace: traceLines,
    };
    m._web_init();
    if (params.has('trace')) runTrace();
    else fly();
  });
})();
