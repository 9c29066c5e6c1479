// The page around the game: hands the canvas's pointer (one tap = one press and one release,
// touch and mouse alike through Pointer Events), the Escape key and the name field's text to
// the game; opens links, shares, shows the "thanks for playing" screen; registers the service
// worker. window.battle.state() and window.battle.targets() read the game's state (read only);
// targets() also gives every tap target's rectangle and every grid cell's outline in CSS pixels.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas'), back = $('back'), name = $('name');
  let started = false, pointerId = null;

  const call = (fn, ...args) => { if (started && Module['_' + fn]) Module['_' + fn](...args); };
  const cssPoint = (e) => { const r = canvas.getBoundingClientRect(); return [e.clientX - r.left, e.clientY - r.top]; };

  // Only the first finger (or the mouse) plays; the others are ignored until it lifts.
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    if (Module.battleResumeAudio) Module.battleResumeAudio();
    if (pointerId !== null) return;
    pointerId = e.pointerId;
    if (document.activeElement === name) name.blur();
    canvas.setPointerCapture(e.pointerId);
    call('web_pointer', 0, ...cssPoint(e));
  });
  canvas.addEventListener('pointermove', (e) => {
    if (pointerId !== null && e.pointerId !== pointerId) return;
    call('web_pointer', 1, ...cssPoint(e));
  });
  const release = (phase) => (e) => {
    if (e.pointerId !== pointerId) return;
    pointerId = null;
    call('web_pointer', phase, ...cssPoint(e));
  };
  canvas.addEventListener('pointerup', release(2));
  canvas.addEventListener('pointercancel', release(3));
  // Nothing of the browser's own handling of touches on the canvas: no menu, no zoom gesture.
  for (const type of ['contextmenu', 'gesturestart', 'dblclick', 'selectstart'])
    canvas.addEventListener(type, (e) => e.preventDefault());
  document.addEventListener('touchmove', (e) => { if (e.target === canvas) e.preventDefault(); }, { passive: false });

  // The Back key is Escape; phones have no such key, so the page shows one.
  document.addEventListener('keydown', (e) => {
    if (e.target === name) return;
    if (e.key === 'Escape') { e.preventDefault(); call('web_key', 0); }
  });
  back.addEventListener('click', () => call('web_key', 0));

  // The name field: a real input over the game's field, so that a phone opens its keyboard.
  name.addEventListener('input', () => {
    const n = Module.lengthBytesUTF8(name.value) + 1, p = Module._malloc(n);
    Module.stringToUTF8(name.value, p, n);
    call('web_text', p);
    Module._free(p);
  });
  name.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); name.blur(); call('web_key', 1); }
    if (e.key === 'Escape') { e.preventDefault(); name.blur(); }
  });
  name.addEventListener('blur', () => { name.style.display = 'none'; call('web_text_closed'); });

  const page = {
    ready() {
      started = true;
      $('loading').style.display = 'none';
      back.style.display = 'block';
    },
    failed(why) {
      $('loading').style.display = 'none';
      $('failed-why').textContent = why;
      $('failed').style.display = 'flex';
    },
    quit() {
      started = false;
      name.style.display = 'none';
      back.style.display = 'none';
      canvas.style.display = 'none';
      // The tap that quit is still under way: its click must not land on "Play again" at once.
      $('again').disabled = true;
      setTimeout(() => { $('again').disabled = false; }, 700);
      $('thanks').style.display = 'flex';
    },
    showTextInput(x, y, w, h, text, limit) {
      Object.assign(name.style, { left: x + 'px', top: y + 'px', width: Math.max(w, 44) + 'px',
        height: Math.max(h, 44) + 'px', display: 'block' });
      name.value = text;
      if (limit > 0) name.maxLength = limit; else name.removeAttribute('maxLength');
      name.focus();
    },
    notice(text) { $('notice').textContent = text; },
    hideTextInput() { name.style.display = 'none'; if (document.activeElement === name) name.blur(); },
    // Only http and https addresses reach here (the game checks); always in a new tab.
    open(url) {
      if (!/^https?:\/\//i.test(url)) return;
      window.open(url, '_blank', 'noopener,noreferrer');
    },
    // 1: the share sheet has it; 2: copied to the clipboard; 0: neither works here.
    share(text) {
      if (navigator.share) {
        navigator.share({ text }).catch((e) => { if (e && e.name !== 'AbortError') copy(text); });
        return 1;
      }
      return copy(text) ? 2 : 0;
    },
  };
  function copy(text) {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).catch(() => console.warn('the clipboard refused the share text'));
      return true;
    }
    return false;
  }
  $('again').addEventListener('click', () => location.reload());

  window.Module = {
    canvas,
    battlePage: page,
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
  };
  window.battle = {
    ready: () => started,
    state: () => (started ? JSON.parse(Module.UTF8ToString(Module._web_state())) : null),
    targets: () => (started ? JSON.parse(Module.UTF8ToString(Module._web_targets())) : null),
    // For the benchmark (scripts/bench-web.sh): a 20-against-20 fight, and the last frame's cost.
    demo: (n) => call('web_demo', n),
    frameMs: () => (started ? Module._web_frame_ms() : 0),
    // The notice on the screen ('' when none), and the sound's state: 'suspended' until the first
    // tap, 'running' after it, or 'unavailable' when the game plays silent.
    notice: () => $('notice').textContent,
    audio: () => (Module.battleAudioState ? Module.battleAudioState() : 'unavailable'),
  };

  if ('serviceWorker' in navigator && location.protocol.startsWith('http'))
    window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(() => {}));
})();
