// wall.js - the index as a live wall: each tile plays its program, small and
// with no keys (NAME.html?embed=1 in a frame over its still), while the tile
// is on the screen, and stops it (the frame is removed) once it is scrolled
// away. The still shows until the program's first picture (the frame tells
// it with a message), so a slow line or a page opened from a file shows the
// stills, and a visitor who prefers reduced motion keeps them. A click on a
// tile opens the program's own page.
(function () {
  "use strict";

  const tiles = document.querySelectorAll(".gallery .tile[data-live]");

  function play(tile) {
    if (tile.querySelector("iframe")) return;
    const frame = document.createElement("iframe");
    frame.src = tile.dataset.live;
    frame.title = `${tile.querySelector("h2").textContent} playing`;
    frame.tabIndex = -1;
    frame.setAttribute("aria-hidden", "true");
    frame.loading = "eager";
    tile.querySelector(".picture").appendChild(frame);
  }

  function stop(tile) {
    const frame = tile.querySelector("iframe");
    if (frame) frame.remove();
  }

  // A frame whose program shows its first picture comes over the still.
  window.addEventListener("message", (e) => {
    if (!e.data || e.data.vgafx !== "playing") return;
    for (const frame of document.querySelectorAll(".gallery iframe")) {
      if (frame.contentWindow === e.source) frame.classList.add("playing");
    }
  });

  if ("serviceWorker" in navigator && /^https?:$/.test(window.location.protocol)) {
    navigator.serviceWorker.register("sw.js").catch(() => {});  // a visited site plays offline
  }

  const still = window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  if (still || !("IntersectionObserver" in window)) return;  // the stills stay
  const watcher = new IntersectionObserver((entries) => {
    for (const e of entries) (e.isIntersecting ? play : stop)(e.target);
  }, { threshold: 0.1 });
  tiles.forEach((t) => watcher.observe(t));
})();
