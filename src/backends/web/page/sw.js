// Keeps the page's files so that the game starts offline after the first visit. The cache is
// named after the build: a new build fills a new cache and drops the old one. The leaderboard's
// requests (users...) always go to the network.
//
// Installing fetches nothing the browser already holds: the game's files have their content's
// hash in their names, so a copy in an older cache or in the browser's own cache (which the
// page filled a moment ago) is the very file; only index.html is asked again, by its
// validator. A new worker waits until the page asks it to take over (the player's tap on
// "a new version is ready"), so a running game never has its files changed under it.
const CACHE = 'battle-@BUILD@';
const FILES = [@FILES@];
const ASKED_AGAIN = new Set(['./', './index.html', './manifest.webmanifest', './icons/icon-192.png', './icons/icon-512.png']);

async function fill(cache) {
  for (const file of FILES) {
    const fresh = ASKED_AGAIN.has(file);
    const kept = fresh ? null : await caches.match(file);
    const response = kept || await fetch(file, { cache: fresh ? 'no-cache' : 'force-cache' });
    if (!response.ok) throw new Error(file + ': ' + response.status);
    await cache.put(file, response);
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then(fill));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('battle-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.includes('/users')) return;
  event.respondWith(caches.match(event.request, { ignoreSearch: true, cacheName: CACHE })
    .then((hit) => hit || fetch(event.request)));
});
