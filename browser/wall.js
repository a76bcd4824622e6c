// wall.js - the index as a live wall: each tile plays its program, small and
// with no keys (NAME.html?embed=1 in a frame over its still), while the tile
// is on the screen, and stops it (the frame is removed) once it is scrolled
// away. A click on a tile opens the program's own page.
(function () {
  "use strict";

  function play(tile) {
    if (tile.querySelector("iframe")) return;
    const frame = document.createElement("iframe");
    frame.src = tile.dataset.live;
    frame.title = `${tile.querySelector("h2").textContent} playing`;
    frame.tabIndex = -1;
    frame.setAttribute("aria-hidden", "true");
    tile.querySelector(".picture").appendChild(frame);
  }

  function stop(tile) {
    const frame = tile.querySelector("iframe");
    if (frame) frame.remove();
  }

  const tiles = document.querySelectorAll(".gallery .tile[data-live]");
  if (!("IntersectionObserver" in window)) return;  // the stills stay
  const watcher = new IntersectionObserver((entries) => {
    for (const e of entries) (e.isIntersecting ? play : stop)(e.target);
  }, { threshold: 0.1 });
  tiles.forEach((t) => watcher.observe(t));
})();
