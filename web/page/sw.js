// Keeps the site for offline use, one cache per build: a reload without the
// network flies from it, and a new build's worker takes over at once,
// removing the old one's cache.
'use strict';
const build = '@BUILD@';
const cacheName = `flyover-${build}`;
const files = ['./', 'index.html', `flyover.js?v=${build}`, `page.js?v=${build}`,
  `page.css?v=${build}`, `video-worker.js?v=${build}`, `icon-192.png?v=${build}`, 'manifest.webmanifest', 'icon-192.png',
  'icon-512.png', 'icon-maskable-512.png'];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(cacheName).then(c => c.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(n => n.startsWith('flyover-') && n !== cacheName)
      .map(n => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page itself from the network while there is one, so a new build shows
// on the next load; its files, whose addresses name their build, from the
// cache first.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET') return;
  if (request.mode === 'navigate') {
    event.respondWith(fetch(request).catch(() =>
      caches.open(cacheName).then(c => c.match('index.html'))));
    return;
  }
  event.respondWith(caches.open(cacheName).then(c => c.match(request))
    .then(hit => hit || fetch(request)));
});
