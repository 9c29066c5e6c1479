// The browser build as an installed phone app (run by run.mjs): the phone's back, the notch and
// the home bar, a board that cannot be reached and catches up, one small download and a warm
// start that downloads nothing, a new version announced, the state read-out, the log's levels.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { countingProxy } from './wire.mjs';
import { serve } from './serve.mjs';

export async function phoneApp(browser, t) {
  const { base, board, folder, phone, open, ready, state, tap, until, waitFor, targets, step } = t;
  const errors = [];

  // ---- state() is the headless dump ---------------------------------------------------------
  {
    const out = spawnSync('build/battle', ['--headless', '--script', '-'], { input: 'frames 5\ndump\n', encoding: 'utf8' });
    const dump = JSON.parse(out.stdout.split('\n').find((l) => l.startsWith('{')));
    const ctx = await browser.newContext(phone);
    const { page, errors: e } = await open(ctx);
    const s = await state(page);
    // The same members in the same order, down through the named panels, labels and buttons.
    const shape = (v) => (v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, shape(x)])) : Array.isArray(v) ? 'array' : typeof v);
    const keys = (v) => Object.keys(v);
    assert.deepEqual(keys(s), keys(dump), 'window.battle.state() has the headless dump\'s members, in order');
    for (const part of ['panels', 'labels', 'buttons'])
      assert.deepEqual(shape(s[part]), shape(dump[part]), `state().${part} is the headless dump's`);
    assert.equal(s.quitRequested, false);
    assert.equal(s.lastOpened, '');
    step('window.battle.state() is the headless dump: the same members, lastOpened, lastShared and quitRequested too');

    // ---- The log's levels: information lines are console.info ------------------------------
    const lines = [];
    page.on('console', (m) => lines.push([m.type(), m.text()]));
    await tap(page, 'btCup');
    await until(page, 'the listing', (x) => x.cupRows.some((r) => r.shown), 15);
    await waitFor('an information line', () => lines.some(([type, text]) => type === 'info' && text.startsWith('[info]')), 5);
    assert.deepEqual(lines.filter(([type, text]) => type !== 'info' && text.startsWith('[info]')), [],
      'no information line of the log reaches the console as a warning');
    step('the log\'s information lines reach the console as console.info');
    errors.push(...e);
    await ctx.close();
  }

  // ---- The phone's back is the game's Back key ------------------------------------------------
  {
    const ctx = await browser.newContext(phone);
    const page = await ctx.newPage();
    page.on('pageerror', (x) => errors.push(String(x)));
    await page.goto(base + '/manifest.webmanifest');  // somewhere to go back to
    await page.goto(base + '/index.html');
    await ready(page);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('back')).display), 'none',
      'in a browser tab the page shows no Back pill of its own: the phone\'s back serves');
    await tap(page, 'btStart');
    await until(page, 'the set-up', (x) => x.panels.pnlGame, 10);
    const back = async () => {
      await page.goBack({ timeout: 3000 }).catch(() => null);
      await page.waitForTimeout(700);
      assert.match(page.url(), /index\.html$/, 'the back stayed in the game');
      assert.ok(await page.evaluate(() => window.battle && window.battle.ready()), 'the game still runs');
    };
    await back();
    let s = await until(page, 'the question', (x) => x.panels.pnlMessage, 5);
    assert.match(s.labels.lblMessage, /get out of the battle/, 'back in a set-up asks before leaving the battle');
    await back();
    s = await state(page);
    assert.ok(s.panels.pnlMessage && s.panels.pnlGame, 'a second back is the Back key again: the question stays, the battle too');
    await tap(page, 'btMessageYes');
    await until(page, 'the main menu', (x) => x.panels.pnlMain && !x.panels.pnlMessage, 10);
    await back();
    s = await until(page, 'the quit question', (x) => x.panels.pnlMessage, 5);
    assert.match(s.labels.lblMessage, /quit/, 'back at the main menu asks before leaving the game');
    step('the phone\'s back asks before leaving a battle or the game, as the Back key does, and never leaves the page');
    await ctx.close();
  }

  // ---- The notch and the home bar -------------------------------------------------------------
  for (const [w, h, insets] of [[844, 390, { left: 47, right: 47, top: 0, bottom: 21 }],
    [390, 844, { left: 0, right: 0, top: 47, bottom: 34 }]]) {
    const ctx = await browser.newContext({ ...phone, viewport: { width: w, height: h } });
    const page = await ctx.newPage();
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
    await page.goto(base + '/index.html');
    await ready(page);
    const inside = async (what) => {
      await page.waitForTimeout(400);
      const tt = await targets(page);
      const out = tt.widgets.filter(([, x, y, ww, hh]) => x < insets.left - 0.5 || y < insets.top - 0.5 ||
        x + ww > w - insets.right + 0.5 || y + hh > h - insets.bottom + 0.5).map(([n, ...r]) => `${n} at ${r.map(Math.round)}`);
      assert.deepEqual(out, [], `${what} at ${w}x${h}: no tap target lies under the notch or the home bar`);
    };
    await inside('the main menu');
    await tap(page, 'btStart');
    await until(page, 'the set-up', (x) => x.panels.pnlGame, 10);
    await inside('the set-up');
    step(`${w}x${h} with insets ${JSON.stringify(insets)}: every tap target lies inside the safe area`);
    await ctx.close();
  }

  // ---- One small download, a warm start with none, a new version announced --------------------
  {
    const boardPort = Number(new URL(board).port);
    const proxy = await countingProxy(boardPort);
    const ctx = await browser.newContext(phone);
    const page = await ctx.newPage();
    page.on('pageerror', (x) => errors.push(String(x)));
    await page.goto(proxy.url + '/index.html');
    await ready(page);
    // The offline copy in place: every file in the worker's cache.
    await page.waitForFunction(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      if (!reg || !reg.active || reg.installing) return false;
      const names = await caches.keys();
      return names.length === 1 && (await (await caches.open(names[0])).keys()).length >= 9;
    }, null, { timeout: 30000, polling: 250 });
    await page.waitForTimeout(500);
    const first = proxy.wire();
    const game = (p) => !p.startsWith('/users');
    const encodings = proxy.log.filter((e) => /\.(wasm|data|js)$/.test(e.path)).map((e) => e.encoding);
    assert.ok(encodings.length >= 3 && encodings.every((x) => x === 'br' || x === 'gzip'), 'the game\'s files come compressed: ' + encodings);
    const twice = proxy.log.filter((e, i) => game(e.path) && e.status === 200 && proxy.log.findIndex((o) => o.path === e.path && o.status === 200) !== i);
    assert.deepEqual(twice.map((e) => e.path), [], 'no file comes twice (the service worker takes what the page loaded)');
    assert.ok(first <= 1000000, `the first visit is at most 1.0 MB on the wire (${first} bytes)`);
    step(`first visit: ${(first / 1e6).toFixed(3)} MB on the wire, service worker included`);

    const mark = proxy.log.length;
    await page.reload();
    await ready(page);
    await page.waitForTimeout(1000);
    const again = proxy.log.slice(mark).filter((e) => game(e.path) && e.path !== '/sw.js');
    assert.deepEqual(again.map((e) => `${e.path} ${e.status}`), [], 'a warm start fetches none of the game\'s files');
    step(`warm start: 0 bytes of the game's files (${proxy.bytes(mark)} bytes in all: ${proxy.log.slice(mark).map((e) => e.path + ' ' + e.status).join(', ') || 'nothing'})`);

    // A new build: the worker (and with it the build's name) changes; the page says so and a tap
    // starts the new version. Only what changed is fetched.
    proxy.setRewrite((p) => (p === '/sw.js' ? (text) => text.replace(/const CACHE = 'battle-[^']*'/, "const CACHE = 'battle-next'") : null));
    const mark2 = proxy.log.length;
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.waitForSelector('#update', { state: 'visible', timeout: 15000 });
    assert.match(await page.textContent('#update'), /a new version is ready — tap to restart/i);
    const fetched = proxy.log.slice(mark2).filter((e) => game(e.path) && e.status === 200).map((e) => e.path);
    assert.deepEqual(fetched.filter((p) => !['/sw.js', '/index.html', '/'].includes(p)), [],
      'the new version fetches only what changed: ' + fetched);
    const box = await (await page.$('#update')).boundingBox();
    assert.ok(box.width >= 44 && box.height >= 44, 'the notice is finger sized');
    await Promise.all([page.waitForEvent('load', { timeout: 15000 }), page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2)]);
    await ready(page);
    assert.deepEqual(await page.evaluate(() => caches.keys()), ['battle-next'], 'the new version runs from its own cache');
    step('a new version is announced, fetches only what changed, and a tap starts it');
    await ctx.close();
    await proxy.close();
  }

  // ---- A board out of reach: the notice, and the score catching up ----------------------------
  {
    const ctx = await browser.newContext(phone);
    const { page, errors: e } = await open(ctx);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(500);
    // The player's identity, as the saved game holds it.
    const id = await waitFor('the identity', () => page.evaluate(() => {
      try {
        const text = Array.from(FS.readFile('/data/gmd.dat'), (b) => String.fromCharCode(b)).join('');
        const m = text.match(/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/);
        return m ? m[0] : null;
      } catch (x) { return null; }
    }), 10);
    // Offline from the start: the game starts from the cache, TOP says the board is out of reach.
    await ctx.setOffline(true);
    await page.reload();
    await ready(page);
    await tap(page, 'btCup');
    let s = await until(page, 'the notice', (x) => x.labels.lblBoardNotice, 15);
    assert.match(s.labels.lblBoardNotice, /cannot be reached/);
    await tap(page, 'btBack');
    await ctx.setOffline(false);
    const battle = async () => {
      await tap(page, 'btStart');
      await until(page, 'the set-up', (x) => x.panels.pnlGame, 10);
      await buyAll();
      await tap(page, 'btStartBattle');
      return until(page, 'a result', (x) => x.gameState !== 'Default', 240);
    };
    // The start button shows once the gold is spent.
    const buyAll = async () => {
      for (const [, , x, y] of (await targets(page)).cells) {
        if ((await targets(page)).buttons.btStartBattle) break;
        await page.touchscreen.tap(x, y);
        await page.waitForTimeout(250);
      }
    };
    const score = async () => {
      const users = await (await fetch(board + '/users.json')).json();
      return users;
    };
    const mine = async () => (await state(page)).totalDiamondCount;
    await battle();
    await waitFor('the score on the server', async () => {
      const users = await score();
      return users[id] && users[id].score === await mine();
    }, 10);
    step(`started offline, back online: the battle's score ${(await score())[id].score} reached the server`);
    // Offline when the battle ends: the entry is kept and sent once the network is back.
    await until(page, 'the next set-up', (x) => x.gameState === 'Default' && x.panels.pnlGame, 15);
    await ctx.setOffline(true);
    await buyAll();
    await tap(page, 'btStartBattle');
    await until(page, 'a result', (x) => x.gameState !== 'Default', 240);
    await page.waitForTimeout(1500);
    const later = await mine();
    assert.notEqual((await score())[id].score, later, 'offline, the new score has not reached the server');
    await ctx.setOffline(false);
    await waitFor('the kept score on the server', async () => (await score())[id].score === later, 20);
    step(`offline at the result, then online: the kept score ${later} reached the server`);
    errors.push(...e.filter((x) => !/Failed to load resource|ERR_INTERNET_DISCONNECTED/.test(x)));
    await ctx.close();
  }

  // ---- Full screen, the screen kept on, vibration and its switch, the store badge ----------------
  {
    const ctx = await browser.newContext(phone);
    await ctx.addInitScript(() => {
      window.seen = { fullscreen: 0, vibrations: [], locks: 0, released: 0, prompts: 0 };
      Element.prototype.requestFullscreen = function () { window.seen.fullscreen++; return Promise.resolve(); };
      navigator.vibrate = (ms) => { window.seen.vibrations.push(ms); return true; };
      Object.defineProperty(navigator, 'wakeLock', { value: { request: () => {
        window.seen.locks++;
        return Promise.resolve({ release: () => { window.seen.released++; return Promise.resolve(); } });
      } } });
    });
    const outside = [];
    await ctx.route((url) => url.hostname !== '127.0.0.1', (route) => { outside.push(route.request().url()); route.abort(); });
    const { page, errors: e } = await open(ctx);
    const seen = () => page.evaluate(() => window.seen);
    const vp = page.viewportSize();
    await page.touchscreen.tap(vp.width / 2, vp.height * 0.45);  // an empty spot of the menu
    await page.waitForTimeout(300);
    assert.equal((await seen()).fullscreen, 1, 'the first tap in a browser tab asks for the whole screen');
    // The badge: with no install prompt, the store page of the build's variant in a new tab.
    const tab = ctx.waitForEvent('page', { timeout: 5000 });
    await tap(page, 'imgStore');
    await (await tab).close();
    assert.match(outside[0] || '', /^https:\/\/.*details\?id=/, 'the store badge opens the store page: ' + outside[0]);
    // With the browser's install prompt on offer, the badge shows it.
    await page.evaluate(() => {
      const ev = new Event('beforeinstallprompt', { cancelable: true });
      ev.prompt = () => { window.seen.prompts++; return Promise.resolve(); };
      window.dispatchEvent(ev);
    });
    const pages = ctx.pages().length;
    await tap(page, 'imgStore');
    assert.equal((await seen()).prompts, 1, 'the store badge offers the page\'s install prompt');
    assert.equal(ctx.pages().length, pages, 'and opens no tab then');
    step('the first tap takes the whole screen; the store badge opens the store page or the install prompt');
    // Vibration: its switch beside the sound switch, a buzz on a purchase, none while it is off.
    await tap(page, 'btVibration');
    assert.deepEqual((await seen()).vibrations, [], 'turning vibration off does not buzz');
    await tap(page, 'btStart');
    await until(page, 'the set-up', (x) => x.panels.pnlGame, 10);
    let cells = (await targets(page)).cells;
    await page.touchscreen.tap(cells[0][2], cells[0][3]);
    await page.waitForTimeout(300);
    assert.deepEqual((await seen()).vibrations, [], 'with vibration off a purchase does not buzz');
    await tap(page, 'btBackHome');
    await tap(page, 'btMessageYes');
    await until(page, 'the main menu', (x) => x.panels.pnlMain, 10);
    await tap(page, 'btVibration');
    assert.deepEqual((await seen()).vibrations, [30], 'turning vibration on buzzes once');
    await tap(page, 'btStart');
    await until(page, 'the set-up', (x) => x.panels.pnlGame, 10);
    for (const [, , x, y] of (await targets(page)).cells) {
      if ((await targets(page)).buttons.btStartBattle) break;
      await page.touchscreen.tap(x, y);
      await page.waitForTimeout(250);
    }
    const buzzes = (await seen()).vibrations.slice(1);
    assert.ok(buzzes.length > 0 && buzzes.every((ms) => ms === 20), 'each purchase buzzes: ' + buzzes);
    // The screen stays on through the fight and is let go at the result.
    await tap(page, 'btStartBattle');
    await waitFor('the wake lock', async () => (await seen()).locks === 1, 5);
    await until(page, 'a result', (x) => x.gameState !== 'Default', 240);
    await waitFor('the wake lock let go', async () => (await seen()).released === 1, 5);
    step('vibration on a purchase with its switch beside the sound; the screen kept on through the fight');
    errors.push(...e);
    await ctx.close();
  }

  // ---- A server that never answers: the notice within the client's timeout ----------------------
  {
    const hang = await serve(folder, 'hang');
    const ctx = await browser.newContext(phone);
    const { page } = await open(ctx, `http://127.0.0.1:${hang.address().port}`);
    const t0 = Date.now();
    await tap(page, 'btCup');
    await until(page, 'the notice', (x) => x.labels.lblBoardNotice, 15);
    step(`a server that never answers: the notice after ${((Date.now() - t0) / 1000).toFixed(1)} s`);
    await ctx.close();
    hang.closeAllConnections();
    await new Promise((r) => hang.close(r));
  }
  return errors;
}
