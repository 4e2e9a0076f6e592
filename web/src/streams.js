// Compression through the browser's streams, with a bound on what inflating
// may produce.

async function collect(readable) {
  return new Uint8Array(await new Response(readable).arrayBuffer());
}

export const deflate = bytes => collect(new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate')));
export const gzip = bytes => collect(new Blob([bytes]).stream().pipeThrough(new CompressionStream('gzip')));

// The input goes in small pieces, each written only once the output of the
// one before has been counted: a browser inflates a whole written piece
// before it hands out any of it, and deflate makes at most about 1,032 bytes
// of one, so a 1 KB piece can never make more than about a megabyte past the
// limit. Throws once the output passes `limit` bytes, or on damaged input.
const kPiece = 1024;

export async function gunzipAtMost(bytes, limit) {
  const stream = new DecompressionStream('gzip');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const parts = [];
  let size = 0, failure = null;
  const reading = (async () => {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      size += value.length;
      if (size > limit) {
        // Cancelling errors the writable side too, so a write waiting for
        // room ends.
        await reader.cancel().catch(() => {});
        throw new Error('too large');
      }
      parts.push(value);
    }
  })().catch(e => { failure = e; });
  try {
    for (let at = 0; at < bytes.length && !failure; at += kPiece) {
      await writer.write(bytes.subarray(at, at + kPiece));
    }
    if (!failure) await writer.close();
  } catch (e) {
    failure ||= e;
  }
  await reading;
  if (failure) {
    writer.abort().catch(() => {});
    reader.cancel().catch(() => {});
    throw failure;
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}
