// What Save video encodes, shared by the page (which asks the browser what
// it can encode) and the worker (which encodes it): MP4 with H.264 where the
// browser encodes it, since every player and sharing site takes that, else
// WebM with VP9 profile 0. 1280 x 800 at 70.086 frames a second needs
// H.264 level 4.2 and VP9 level 4. At 16 Mbit/s VP9 keeps every frame
// within 40 dB of the display's colours; Chromium's H.264 encoder uses less
// of it and dips to about 39 dB in fast turns (at 6 Mbit/s, 35 for H.264
// and 33 for VP9).
export const kinds = [
  { format: 'mp4', type: 'video/mp4', codecs: ['avc1.64002A', 'avc1.4D002A', 'avc1.42002A'] },
  { format: 'webm', type: 'video/webm', codecs: ['vp09.00.40.08'] },
];

export const encoderConfig = (codec, format) => ({
  codec, width: 1280, height: 800, framerate: 70.086, bitrate: 16e6, bitrateMode: 'variable',
  latencyMode: 'quality', ...(format === 'mp4' ? { avc: { format: 'avc' } } : {}),
});
