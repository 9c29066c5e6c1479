// The page around the game: hands the canvas's pointer (one tap = one press and one release,
// touch and mouse alike through Pointer Events), the Escape key and the name field's text to
// the game; opens links, shares, shows the "thanks for playing" screen; registers the service
// worker and announces a new version. window.battle.state() and window.battle.targets() read
// the game's state (read only); targets() also gives every tap target's rectangle and every grid
// cell's outline in CSS pixels.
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
    firstGesture(e);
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

  // The Back key is Escape. A phone's back (gesture or button) is the browser's history back:
  // the page keeps one entry of its own on top of the one it was opened at, and a back that
  // leaves it is the Back key, the entry put back at once, so that the game asks before the
  // player leaves a battle or the game, and a second back is the Back key again. The entry is
  // made on the first gesture: browsers skip entries a page made without one.
  document.addEventListener('keydown', (e) => {
    if (e.target === name) return;
    if (e.key === 'Escape') { e.preventDefault(); call('web_key', 0); }
    else guardHistory();
  });
  back.addEventListener('click', () => call('web_key', 0));
  const guardHistory = () => {
    if (started && !(history.state && history.state.battle)) history.pushState({ battle: 1 }, '');
  };
  window.addEventListener('popstate', () => {
    if (!started || (history.state && history.state.battle)) return;
    call('web_key', 0);
    history.pushState({ battle: 1 }, '');
  });

  // What a player of an installed phone game expects: the whole screen from the first tap in a
  // browser tab, the screen kept awake while a fight runs, and a way back on screen only where
  // the system has none (a page added to an iPhone's home screen has no back gesture).
  let gestured = false;
  function firstGesture(e) {
    guardHistory();
    if (gestured) return;
    gestured = true;
    const installed = matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
    const el = document.documentElement;
    if (e.pointerType === 'touch' && !installed && !document.fullscreenElement && el.requestFullscreen)
      el.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
  }
  // The browser offers to install the page: kept for the store badge.
  let installPrompt = null;
  window.addEventListener('beforeinstallprompt', (e) => { e.preventDefault(); installPrompt = e; });
  window.addEventListener('appinstalled', () => { installPrompt = null; });
  // While a fight runs the screen stays on: the game's state is looked at once a second.
  setInterval(() => {
    if (!started) return keepAwake(false);
    const s = window.battle.state();
    keepAwake(Boolean(s && s.battleStarted && s.gameState === 'Default'));
  }, 1000);
  let wakeLock = null;
  function keepAwake(on) {
    if (on && !wakeLock && navigator.wakeLock) {
      wakeLock = navigator.wakeLock.request('screen').catch(() => null);
    } else if (!on && wakeLock) {
      wakeLock.then((l) => l && l.release()).catch(() => {});
      wakeLock = null;
    }
  }
  // A lock is given up while the page is hidden; a fight still running takes it again.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && wakeLock) { wakeLock = null; keepAwake(true); }
  });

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
      if (navigator.standalone === true) back.style.display = 'block';
      registerWorker();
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
    vibrate(ms) { if (navigator.vibrate) navigator.vibrate(ms); },
    // The page's safe area, in CSS pixels from each side: left, top, right, bottom.
    insets() {
      const c = getComputedStyle($('safe'));
      return ['left', 'top', 'right', 'bottom'].map((s) => parseFloat(c.getPropertyValue('padding-' + s)) || 0);
    },
    hideTextInput() { name.style.display = 'none'; if (document.activeElement === name) name.blur(); },
    // Only http and https addresses reach here (the game checks); always in a new tab, as a
    // real link followed within the tap that asked for it.
    open(url) {
      if (!/^https?:\/\//i.test(url)) return;
      const a = document.createElement('a');
      Object.assign(a, { href: url, target: '_blank', rel: 'noopener noreferrer' });
      document.body.appendChild(a);
      a.click();
      a.remove();
    },
    // The browser's install prompt, when it offered one; false otherwise.
    install() {
      if (!installPrompt) return false;
      const p = installPrompt;
      installPrompt = null;
      p.prompt();
      return true;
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

  // The game's files carry their content's hash in their names (scripts/build-web.sh).
  const hashed = { 'battle.wasm': '@BATTLE_WASM@', 'battle.data': '@BATTLE_DATA@' };
  window.Module = {
    canvas,
    battlePage: page,
    locateFile: (file, prefix) => (prefix || '') + (hashed[file] && !hashed[file].startsWith('@') ? hashed[file] : file),
    print: (t) => console.log(t),
    // The log's lines by their level: information, warnings, errors.
    printErr: (t) => (/^\[info\]/.test(t) ? console.info(t) : /^\[error\]/.test(t) ? console.error(t) : console.warn(t)),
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

  // The leaderboard's queued entry goes out as soon as the network is back.
  window.addEventListener('online', () => call('web_online'));

  // The offline copy. The worker is registered once the game runs, when the browser's cache holds
  // every file, so that filling its own cache downloads nothing again. A newer build's worker
  // waits; the player is told, and a tap lets it take over and starts the new version.
  function registerWorker() {
    if (!('serviceWorker' in navigator) || !location.protocol.startsWith('http')) return;
    const sw = navigator.serviceWorker;
    const announce = (worker) => {
      const bar = $('update');
      bar.style.display = 'block';
      bar.onclick = () => {
        bar.disabled = true;
        sw.addEventListener('controllerchange', () => location.reload());
        worker.postMessage('take-over');
      };
    };
    sw.register('sw.js').then((reg) => {
      const watch = (worker) => worker.addEventListener('statechange', () => {
        if (worker.state === 'installed' && sw.controller) announce(worker);
      });
      if (reg.waiting && sw.controller) announce(reg.waiting);
      if (reg.installing) watch(reg.installing);
      reg.addEventListener('updatefound', () => watch(reg.installing));
      // A page left open for long looks for a newer build now and then.
      setInterval(() => reg.update().catch(() => {}), 30 * 60 * 1000);
    }).catch(() => {});
  }
})();
