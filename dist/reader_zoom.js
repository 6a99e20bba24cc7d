// Zoom and pan of the pages on the reader's stage. The spread keeps its fitted place in the layout
// and is drawn scaled and moved over it, so zooming never lays the stage out again; a zoomed
// spread always covers the stage where it is larger than it, and is centred where it is not.
const ReaderZoom = (() => {
  const STEP = 1.25;
  const MIN = 1;
  const MAX = 8;
  const DRAG_SLOP = 5; // pixels a press may move and still count as a click

  function create(stage, target, onChange) {
    let scale = 1;
    let x = 0;
    let y = 0;
    let drag = null;
    let dragged = false;

    const zoomed = () => scale > MIN;

    // Where the pages are drawn now, and the stage's view, in the window's coordinates.
    function drawn() {
      const pages = [...target.children].filter((page) => !page.hidden && page.offsetWidth > 0);
      const rects = (pages.length ? pages : [target]).map((part) => part.getBoundingClientRect());
      const left = Math.min(...rects.map((r) => r.left));
      const top = Math.min(...rects.map((r) => r.top));
      return { left, top, width: Math.max(...rects.map((r) => r.right)) - left,
               height: Math.max(...rects.map((r) => r.bottom)) - top };
    }
    function view() {
      const box = stage.getBoundingClientRect();
      return { left: box.left + stage.clientLeft, top: box.top + stage.clientTop,
               width: stage.clientWidth, height: stage.clientHeight };
    }

    // How far the pages may move along one axis, from where they are drawn: nowhere but to the
    // centre when they are shorter than the view, else until an edge meets the view's edge.
    function range(start, size, viewStart, viewSize) {
      if (size <= viewSize) {
        const centre = viewStart + (viewSize - size) / 2 - start;
        return [centre, centre];
      }
      return [viewStart + viewSize - (start + size), viewStart - start];
    }

    const draw = () => {
      target.style.transform = zoomed() ? `translate(${x}px, ${y}px) scale(${scale})` : '';
    };

    // Draws the spread at the scale and shift, kept inside the limits; answers the limits of x and y.
    function apply() {
      stage.classList.toggle('zoomed', zoomed());
      if (!zoomed()) {
        x = 0;
        y = 0;
        draw();
        return { minX: 0, maxX: 0, minY: 0, maxY: 0 };
      }
      stage.scrollTo(0, 0);
      draw();
      const pages = drawn();
      const seen = view();
      const [lowX, highX] = range(pages.left, pages.width, seen.left, seen.width);
      const [lowY, highY] = range(pages.top, pages.height, seen.top, seen.height);
      const limits = { minX: x + lowX, maxX: x + highX, minY: y + lowY, maxY: y + highY };
      x = Math.min(Math.max(x, limits.minX), limits.maxX);
      y = Math.min(Math.max(y, limits.minY), limits.maxY);
      draw();
      return limits;
    }

    // Scales by `factor` keeping the point of the pages at (clientX, clientY) where it is; the
    // stage's centre when no point is given.
    function zoomBy(factor, clientX, clientY) {
      // Steps there and back land on the fit again, not a hair beside it.
      const exact = Math.round(scale * factor * 1000) / 1000;
      const next = Math.min(Math.max(exact, MIN), MAX);
      if (next === scale) return;
      const seen = view();
      const px = clientX ?? seen.left + seen.width / 2;
      const py = clientY ?? seen.top + seen.height / 2;
      const before = drawn();
      const fx = (px - before.left) / before.width;
      const fy = (py - before.top) / before.height;
      scale = next;
      if (zoomed()) {
        stage.scrollTo(0, 0);
        draw();
        const after = drawn();
        x += px - (after.left + fx * after.width);
        y += py - (after.top + fy * after.height);
      }
      apply();
      onChange(scale);
    }

    function reset() {
      if (!zoomed()) return;
      scale = MIN;
      x = 0;
      y = 0;
      apply();
      onChange(scale);
    }

    // Moves the view by (dx, dy) pixels of the page; answers whether it moved at all, so that an
    // arrow key at an edge can turn the page instead.
    function pan(dx, dy) {
      const before = [x, y];
      x += dx;
      y += dy;
      apply();
      return Math.abs(x - before[0]) > 0.5 || Math.abs(y - before[1]) > 0.5;
    }

    // After a turn the zoom stays: forward shows the new spread's top on the side reading starts
    // from, backward its bottom on the side it ends.
    function place(forward, rtl) {
      if (!zoomed()) return;
      const limits = apply();
      const startAtRight = rtl === forward;
      x = startAtRight ? limits.minX : limits.maxX;
      y = forward ? limits.maxY : limits.minY;
      apply();
    }

    stage.addEventListener('pointerdown', (event) => {
      dragged = false;
      if (!zoomed() || event.button !== 0 || event.target.closest('button')) return;
      drag = { id: event.pointerId, lastX: event.clientX, lastY: event.clientY, moved: 0 };
      stage.setPointerCapture(event.pointerId);
      stage.classList.add('dragging');
    });
    stage.addEventListener('pointermove', (event) => {
      if (!drag || event.pointerId !== drag.id) return;
      const dx = event.clientX - drag.lastX;
      const dy = event.clientY - drag.lastY;
      drag.lastX = event.clientX;
      drag.lastY = event.clientY;
      drag.moved += Math.abs(dx) + Math.abs(dy);
      pan(dx, dy);
    });
    const endDrag = (event) => {
      if (!drag || event.pointerId !== drag.id) return;
      dragged = drag.moved > DRAG_SLOP;
      drag = null;
      stage.classList.remove('dragging');
    };
    // A page dragged is the view moving, never an image carried off by drag and drop.
    stage.addEventListener('dragstart', (event) => event.preventDefault());
    stage.addEventListener('pointerup', endDrag);
    stage.addEventListener('pointercancel', endDrag);
    // The spread's fitted box changes as its pages load and as the window is resized.
    const resized = new ResizeObserver(() => apply());
    resized.observe(target);
    // Another spread is shown: the zoom and the view's place move to it.
    function retarget(next) {
      if (next === target) return;
      target.style.transform = '';
      resized.unobserve(target);
      target = next;
      resized.observe(target);
      draw();
    }

    return {
      zoomed,
      scale: () => scale,
      zoomIn: (clientX, clientY) => zoomBy(STEP, clientX, clientY),
      zoomOut: (clientX, clientY) => zoomBy(1 / STEP, clientX, clientY),
      zoomBy,
      reset,
      pan,
      place,
      retarget,
      // True once for the click that ends a drag: that click pans, it does not turn.
      takeDrag: () => {
        const was = dragged;
        dragged = false;
        return was;
      },
    };
  }

  return { create, STEP };
})();
