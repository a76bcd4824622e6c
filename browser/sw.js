// sw.js - the site's service worker: a visited site plays without a network.
//
// Every file of the site that a page fetches (its page, code, data, stills)
// is kept in a cache named after the site's build (@BUILD@, written by
// site.sh), and served from there when the network is not there; otherwise
// the network's answer is used and kept. A new build's worker drops the
// caches of older builds.
"use strict";

const CACHE = "vgafx-@BUILD@";
const FIRST = ["./", "index.html", "vgafx.js", "views.js", "wall.js", "style.css"];

self.addEventListener("install", (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FIRST)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (e) => {
  e.waitUntil(caches.keys().then((keys) => Promise.all(keys.filter((k) => k.startsWith("vgafx-") && k !== CACHE)
                                                          .map((k) => caches.delete(k)))));
});

// The network first, so a rebuilt site is seen at once; the cache when it
// fails. Only whole answers are kept (no errors, no partial ranges).
self.addEventListener("fetch", (e) => {
  const request = e.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok && response.status === 200) await cache.put(request, response.clone());
      return response;
    } catch (err) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw err;
    }
  })());
});
