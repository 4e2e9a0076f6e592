// The compiled engine and the page's calls into it. The exports are called
// directly, never through ccall while a run sleeps: ccall would take the
// sleeping run's unwound stack for its own.
let module = null;

export const engine = () => module;

export async function load(hooks) {
  // flyover.js (Emscripten's loader) defines createFlyover.
  module = await globalThis.createFlyover(hooks);
  return module;
}

// Bytes into the module's heap for a call, with their length.
export function withBytes(bytes, call) {
  const ptr = module._malloc(bytes.length + 1);
  module.HEAPU8.set(bytes, ptr);
  module.HEAPU8[ptr + bytes.length] = 0;
  try {
    return call(ptr, bytes.length);
  } finally {
    module._free(ptr);
  }
}

const encoder = new TextEncoder();
export const withText = (text, call) => withBytes(encoder.encode(text), call);

export const text = ptr => module.UTF8ToString(ptr);

// zlib's CRC-32, the engine's own.
export function crc32(crc, bytes) {
  return withBytes(bytes, (ptr, size) => module._web_crc32(crc, ptr, size)) >>> 0;
}
