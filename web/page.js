// The page around the engine: draws the pictures the engine hands over,
// starts runs, shows when a run has ended; keeps, opens and shares flights;
// on-screen buttons for touch and the game controller; and the test mode
// (?trace=N[&keys=SCRIPT], or the same after #) that prints the capture
// tool's trace lines.
'use strict';
(() => {
  const body = document.body;
  const $ = id => document.getElementById(id);
  const canvas = $('screen'), stage = $('stage'), status = $('status'), message = $('message');
  const ended = $('ended'), endedText = $('ended-text'), again = $('again');
  const fullscreen = $('fullscreen'), trace = $('trace'), flightFile = $('flight-file');

  // Test mode reads the query, or the fragment, which no server sees and so
  // no server caps.
  const hashParams = new URLSearchParams(location.hash.slice(1));
  const params = new URLSearchParams(location.search).has('trace')
    ? new URLSearchParams(location.search) : hashParams;

  function setState(state, text) {
    body.dataset.state = state;
    status.textContent = text;
  }
  function showMessage(text) {
    message.textContent = text;
    message.hidden = !text;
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
      if (mode === 0x13 && body.dataset.state !== 'trace-running') {
        if (module._web_replaying()) setState('replaying', 'Replaying a flight. Esc ends it.');
        else setState('flying', 'Flying. The arrows steer, Z speeds up, Esc ends the run.');
      }
    },
    flyoverTraceLine: line => traceLines.push(line),
  });

  let module = null;
  let run = null;  // the promise of the paced run under way

  // Text into the module's heap for a call, as UTF-8 with its length.
  function withText(text, call) {
    const size = module.lengthBytesUTF8(text);
    const ptr = module._malloc(size + 1);
    module.stringToUTF8(text, ptr, size + 1);
    try {
      return call(ptr, size);
    } finally {
      module._free(ptr);
    }
  }

  async function fly() {
    ended.hidden = true;
    canvas.focus();
    resetButtons();
    run = module.ccall('web_fly', 'number', [], [], { async: true });
    await run;
    run = null;
    if (pendingFlight) return startPending();
    setState('ended', 'The run has ended.');
    endedText.textContent = 'The run has ended.';
    ended.hidden = false;
    again.focus();
  }

  // Replaying: the flight is parsed in full before anything is flown, so a
  // bad one flies nothing; a good one ends the run under way and starts
  // afresh.
  let pendingFlight = false;
  function replay(text, source) {
    const ok = withText(text, (ptr, size) =>
      withText(source, src => module._web_load_flight(ptr, size, src))) === 0;
    if (!ok) {
      refuse(`${module.UTF8ToString(module._web_error())}. Nothing was flown.`);
      return;
    }
    showMessage('');
    if (run) {
      pendingFlight = true;
      module._web_stop();
    } else {
      fly();
    }
  }
  function startPending() {
    pendingFlight = false;
    fly();
  }
  function refuse(text) {
    showMessage(text);
    if (!run) {
      setState('flight-error', text);
      endedText.textContent = 'Nothing is flying.';
      again.textContent = 'Fly';
      ended.hidden = false;
    }
  }

  // Save flight: the recording of the run under way or the last one.
  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
  const flightText = () => module.UTF8ToString(module._web_flight());
  $('save-flight').addEventListener('click', () => {
    download(new Blob([flightText()], { type: 'text/plain' }), 'flyover-flight.txt');
    canvas.focus();
  });

  // Open flight, or drop a file on the page.
  const kMaxFlightBytes = 32 << 20;
  async function openFile(file) {
    if (!file) return;
    if (file.size > kMaxFlightBytes) {
      refuse(`${file.name}: larger than ${kMaxFlightBytes >> 20} MB, not a flight. Nothing was flown.`);
      return;
    }
    let text;
    try {
      text = await file.text();
    } catch (e) {
      refuse(`${file.name}: cannot be read (${e.message}). Nothing was flown.`);
      return;
    }
    replay(text, file.name);
  }
  $('open-flight').addEventListener('click', () => flightFile.click());
  flightFile.addEventListener('change', () => {
    const file = flightFile.files[0];
    flightFile.value = '';
    openFile(file);
    canvas.focus();
  });
  window.addEventListener('dragover', e => {
    e.preventDefault();
    body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => body.classList.remove('dragging'));
  window.addEventListener('drop', e => {
    e.preventDefault();
    body.classList.remove('dragging');
    if (module && !body.dataset.state.startsWith('trace')) openFile(e.dataTransfer.files[0]);
  });

  // Copy link: the flight in the fragment, gzip (whose check sum and length
  // catch a cut-off link) in base64url.
  async function squeeze(bytes, format, compress, limit) {
    const stream = new Blob([bytes]).stream()
      .pipeThrough(compress ? new CompressionStream(format) : new DecompressionStream(format));
    const parts = [];
    let size = 0;
    for (const reader = stream.getReader(); ;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel();
        throw new Error('too large');
      }
      parts.push(value);
    }
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  }
  function toBase64url(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
    const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(s, c => c.charCodeAt(0));
  }
  let ownHash = null;  // the fragment the page set itself
  $('copy-link').addEventListener('click', async () => {
    const packed = await squeeze(new TextEncoder().encode(flightText()), 'gzip', true, Infinity);
    ownHash = '#flight=' + toBase64url(packed);
    history.replaceState(null, '', ownHash);
    let copied = false;
    try {
      await navigator.clipboard.writeText(location.href);
      copied = true;
    } catch (e) { /* no clipboard here: the address bar has it */ }
    status.textContent = copied
      ? `Link copied (${location.href.length} characters); it replays this flight.`
      : 'The link in the address bar replays this flight.';
    canvas.focus();
  });
  async function flightFromLink(packed) {
    try {
      const text = new TextDecoder('utf-8', { fatal: true })
        .decode(await squeeze(fromBase64url(packed), 'gzip', false, kMaxFlightBytes));
      replay(text, 'link');
    } catch (e) {
      refuse('This flight link is damaged or incomplete. Nothing was flown.');
    }
  }
  // A flight link pasted into this tab changes only the fragment.
  window.addEventListener('hashchange', () => {
    if (location.hash !== ownHash) location.reload();
  });

  // Save picture: the frame on screen as a 320 x 200 palette PNG with the
  // colour table's 8-bit levels, as the capture tool writes it at scale 1.
  const crcTable = Uint32Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    let c = 0xFFFFFFFF;
    for (let i = 4; i < 8 + data.length; ++i) c = crcTable[(c ^ out[i]) & 0xFF] ^ (c >>> 8);
    view.setUint32(8 + data.length, (c ^ 0xFFFFFFFF) >>> 0);
    return out;
  }
  async function pictureBlob() {
    const heap = module.HEAPU8;
    const indices = heap.slice(module._web_shown_indices(), module._web_shown_indices() + 64000);
    const palette = heap.slice(module._web_shown_palette(), module._web_shown_palette() + 768);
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
      chunk('IDAT', await squeeze(rows, 'deflate', true, Infinity)),
      chunk('IEND', new Uint8Array(0))], { type: 'image/png' });
  }
  $('save-picture').addEventListener('click', async () => {
    const pass = String(Math.round(module._web_passes())).padStart(6, '0');
    download(await pictureBlob(), `flyover-frame-${pass}.png`);
    canvas.focus();
  });

  // The buttons, on screen and on a game controller: 0 Up, 1 Down, 2 Left,
  // 3 Right, 4 Z, 5 Esc. A button is down while any finger or the
  // controller holds it; the engine hears only the changes.
  const touches = Array.from({ length: 6 }, () => new Set());  // pointer ids
  const padHeld = new Array(6).fill(false);
  const sent = new Array(6).fill(false);
  const pads = document.querySelectorAll('.pad');
  const padButtons = document.querySelectorAll('.pad button');
  function applyButtons() {
    if (!module || !run) return;
    for (let b = 0; b < 6; ++b) {
      const down = touches[b].size > 0 || padHeld[b];
      if (down !== sent[b]) {
        sent[b] = down;
        module._web_button(b, down ? 1 : 0);
      }
    }
  }
  function resetButtons() { sent.fill(false); }

  if (matchMedia('(pointer: coarse)').matches) {
    body.classList.add('touch');
    pads.forEach(p => { p.hidden = false; });
    $('play').addEventListener('contextmenu', e => e.preventDefault());
    for (const button of padButtons) {
      const b = Number(button.dataset.button);
      const up = e => {
        touches[b].delete(e.pointerId);
        button.classList.toggle('held', touches[b].size > 0);
        applyButtons();
      };
      button.addEventListener('pointerdown', e => {
        e.preventDefault();
        button.setPointerCapture(e.pointerId);
        touches[b].add(e.pointerId);
        button.classList.add('held');
        applyButtons();
      });
      button.addEventListener('pointerup', up);
      button.addEventListener('pointercancel', up);
      button.addEventListener('lostpointercapture', up);
    }
  }
  window.addEventListener('blur', () => {
    touches.forEach(t => t.clear());
    padButtons.forEach(b => b.classList.remove('held'));
  });

  // Game controllers, in the standard mapping: D-pad and left stick as the
  // arrows, A as Z, Start or Back as Esc.
  function pollControllers() {
    const held = new Array(6).fill(false);
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!pad || !pad.connected) continue;
      const on = i => !!(pad.buttons[i] && pad.buttons[i].pressed);
      const [ax = 0, ay = 0] = pad.axes;
      held[0] ||= on(12) || ay < -0.5;
      held[1] ||= on(13) || ay > 0.5;
      held[2] ||= on(14) || ax < -0.5;
      held[3] ||= on(15) || ax > 0.5;
      held[4] ||= on(0);
      held[5] ||= on(9) || on(8);
    }
    held.forEach((h, b) => { padHeld[b] = h; });
  }
  let wasReplaying = false;
  function everyFrame() {
    pollControllers();
    applyButtons();
    if (module && run) {
      const replaying = !!module._web_replaying();
      if (wasReplaying && !replaying && body.dataset.state === 'replaying')
        setState('flying', 'The flight has been replayed; the keys steer again.');
      wasReplaying = replaying;
    }
    requestAnimationFrame(everyFrame);
  }

  async function runTrace() {
    const frames = Number(params.get('trace'));
    if (!Number.isInteger(frames) || frames < 0) {
      setState('trace-error', 'trace= takes a number of passes.');
      return;
    }
    setState('trace-running', `Test run: ${frames} passes, unpaced.`);
    const keys = params.get('keys') || '';
    const size = module.lengthBytesUTF8(keys);
    const ptr = module._malloc(size + 1);
    module.stringToUTF8(keys, ptr, size + 1);
    const t0 = performance.now();
    const done = await module.ccall('web_trace', 'number', ['number', 'number', 'number'],
                                    [frames, ptr, size], { async: true });
    const seconds = (performance.now() - t0) / 1000;
    module._free(ptr);
    trace.textContent = traceLines.join('\n') + '\n';
    trace.hidden = false;
    if (done < 0) setState('trace-error', traceLines[traceLines.length - 1] || 'error');
    else setState('trace-done', `Test run: ${done} passes completed in ${seconds.toFixed(3)} s, ` +
                                `${Math.round(done / seconds)} passes/s.`);
  }

  again.addEventListener('click', () => {
    again.blur();
    again.textContent = 'Start again';
    if (!run) {
      showMessage('');
      fly();
    }
  });

  fullscreen.addEventListener('click', () => {
    fullscreen.blur();
    // On a touch screen the buttons come along.
    const target = body.classList.contains('touch') ? $('play') : stage;
    if (document.fullscreenElement) document.exitFullscreen();
    else target.requestFullscreen().catch(() => {});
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
    // For a look from the console (and the tests): passes so far, the trace
    // line of the picture now shown, and the flight's recording. These call
    // the exports directly: ccall would take the sleeping run's unwound
    // stack for its own.
    window.flyover = {
      passes: () => m._web_passes(),
      stateLine: () => m.UTF8ToString(m._web_state_line()),
      flight: flightText,
      replaying: () => !!m._web_replaying(),
      trace: traceLines,
    };
    m._web_init();
    if (params.has('trace')) {
      runTrace();
      return;
    }
    requestAnimationFrame(everyFrame);
    if (hashParams.has('flight')) {
      ownHash = location.hash;
      flightFromLink(hashParams.get('flight'));
    } else {
      fly();
    }
  });
})();
