// Plays the browser build in Chromium as a phone would: a touch-enabled phone-sized page, taps
// only. Usage: node run.mjs BASE_URL BOARD_URL SCREENSHOT_DIR [PAGE_FOLDER]. Exits non-zero on
// the first fault. Besides the page on the leaderboard server at BASE_URL it serves PAGE_FOLDER
// (default build-web) itself, as plain static hosting with no leaderboard, and then stops that
// server to start the game offline.
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { serve } from './serve.mjs';
import { phoneApp } from './phone_app.mjs';
import { checkRefusedWrites } from './refused_writes.mjs';
import { checkReplayLink } from './replay_link.mjs';

const [base, board, shots, folder = 'build-web'] = process.argv.slice(2);
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium',
  args: [...flags, '--autoplay-policy=no-user-gesture-required'] });
const step = (t) => console.log('web: ' + t);

// The game's own share text, as the headless game hands it to the share service.
const headless = spawnSync('build/battle', ['--headless', '--script', '-'],
  { input: 'frames 5\nclick btShare\ndump\n', encoding: 'utf8' });
const shareText = headless.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l))
  .map((d) => d.lastShared).find((t) => t);
assert.ok(shareText, 'the headless game shares a text: ' + headless.stderr);

async function open(context, url = base) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url + '/index.html');
  await ready(page);
  return { page, errors };
}
async function ready(page) {
  await page.waitForFunction(() => window.battle && window.battle.ready(), null, { timeout: 60000 });
  // The loading cover, then its fade.
  await page.waitForFunction(() => !window.battle.state().panels.pnlLoading, null, { timeout: 20000 });
  await page.waitForTimeout(500);
}
const state = (page) => page.evaluate(() => window.battle.state());
const targets = (page) => page.evaluate(() => window.battle.targets());
async function tap(page, name) {
  const t = await targets(page);
  assert.ok(t.buttons[name], `the button ${name} can be tapped (shown: ${Object.keys(t.buttons).join(' ')})`);
  await page.touchscreen.tap(t.buttons[name][0], t.buttons[name][1]);
  await page.waitForTimeout(300);
}
async function until(page, what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const s = await state(page);
    if (test(s)) return s;
    assert.ok(Date.now() < end, 'waited too long for ' + what);
    await page.waitForTimeout(250);
  }
}
async function waitFor(what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await test();
    if (v) return v;
    assert.ok(Date.now() < end, 'waited too long for ' + what);
    await new Promise((r) => setTimeout(r, 250));
  }
}
const shot = async (page, name) => {
  const file = `${shots}/${name}.png`;
  await page.screenshot({ path: file });
  const bytes = fs.readFileSync(file);
  assert.ok(bytes.length > 15000, `${name} is not a blank screen (${bytes.length} bytes)`);
  return bytes;
};
const boxOf = (r) => ({ x: r[0], y: r[1], w: r[2], h: r[3] });
const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// Every button and text input the player can tap now (the game's and the page's Back button)
// is at least 44x44 CSS pixels, on the screen and clear of every other one; with `cells`, so is
// every cell of the player's half of the grid (its projected outline's sides), clear of them all.
async function checkTouchSizes(page, what, cells = false) {
  const t = await targets(page);
  const [vw, vh, back] = await page.evaluate(() => {
    const b = document.getElementById('back');
    const r = b.getBoundingClientRect();
    return [innerWidth, innerHeight, getComputedStyle(b).display === 'none' ? null : [r.left, r.top, r.width, r.height]];
  });
  const rects = t.widgets.map(([name, x, y, w, h]) => ({ name, x, y, w, h }));
  if (back) rects.push({ name: 'the page\'s Back button', ...boxOf(back) });
  assert.ok(t.widgets.length > 0, what + ': the game lists its tap targets');
  const faults = [];
  for (const r of rects) {
    if (r.w < 44 - 0.01 || r.h < 44 - 0.01) faults.push(`${r.name} is ${r.w.toFixed(1)}x${r.h.toFixed(1)}`);
    if (r.x < -0.5 || r.y < -0.5 || r.x + r.w > vw + 0.5 || r.y + r.h > vh + 0.5) faults.push(`${r.name} is off the screen`);
  }
  for (let i = 0; i < rects.length; ++i)
    for (let j = i + 1; j < rects.length; ++j)
      if (overlap(rects[i], rects[j])) faults.push(`${rects[i].name} overlaps ${rects[j].name}`);
  if (cells) {
    const mine = t.cellOutlines.filter((c) => c[1] < 5);
    assert.equal(mine.length, 20, what + ': the camera sees all 20 cells of the player\'s half');
    for (const [row, col, ...xy] of mine) {
      const name = `cell ${row},${col}`;
      for (let k = 0; k < 4; ++k) {
        const side = Math.hypot(xy[2 * k] - xy[(2 * k + 2) % 8], xy[2 * k + 1] - xy[(2 * k + 3) % 8]);
        if (side < 44) faults.push(`${name} has a side of ${side.toFixed(1)}`);
      }
      const xs = [xy[0], xy[2], xy[4], xy[6]], ys = [xy[1], xy[3], xy[5], xy[7]];
      const box = { x: Math.min(...xs), y: Math.min(...ys), w: Math.max(...xs) - Math.min(...xs), h: Math.max(...ys) - Math.min(...ys) };
      if (box.x < 0 || box.y < 0 || box.x + box.w > vw || box.y + box.h > vh) faults.push(`${name} is off the screen`);
      for (const r of rects) if (overlap(box, r)) faults.push(`${name} is under ${r.name}`);
    }
  }
  assert.deepEqual(faults, [], `${what} at ${vw}x${vh}: every tap target is at least 44x44 CSS pixels, on the screen and apart`);
  step(`${what} at ${vw}x${vh}: ${rects.length} tap targets${cells ? ' and 20 cells' : ''} are 44x44 or more and apart`);
}

// ---- Portrait: a whole battle by touch, then a reload --------------------------------------
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 };
const ctx1 = await browser.newContext(phone);
// A phone's share sheet, recorded.
await ctx1.addInitScript(() => {
  window.sharedTexts = [];
  navigator.share = (data) => { window.sharedTexts.push(data.text); return Promise.resolve(); };
});
let { page, errors } = await open(ctx1);
let s = await state(page);
assert.equal(s.panels.pnlMain, true, 'the main menu is shown');
const canvas = await page.evaluate(() => [document.getElementById('canvas').width, innerWidth * devicePixelRatio]);
assert.equal(canvas[0], canvas[1], 'the canvas is drawn at the device pixel ratio');
const menu = await shot(page, 'web-menu-portrait');
step('the main menu is drawn');
await checkTouchSizes(page, 'the main menu');

await tap(page, 'btShare');
await waitFor('the share sheet', () => page.evaluate(() => window.sharedTexts.length > 0), 5);
assert.deepEqual(await page.evaluate(() => window.sharedTexts), [shareText], 'the share sheet gets the game\'s text once');
step('sharing opens the share sheet with the game\'s text');

await tap(page, 'btStart');
s = await until(page, 'the set-up', (x) => x.panels.pnlGame, 10);
await checkTouchSizes(page, 'the set-up', true);
const gold = s.gold;
const t = await targets(page);
let placed = 0;
for (const [row, col, x, y] of t.cells) {
  const before = await state(page);
  if (before.gold < 100) break;
  await page.touchscreen.tap(x, y);
  await page.waitForTimeout(250);
  const after = await state(page);
  if (after.gold < before.gold) {
    // One tap is one press and one release: exactly one Spear (100 gold) per tapped cell.
    assert.equal(before.gold - after.gold, 100, `one soldier for one tap on cell ${row},${col}`);
    placed++;
  }
}
s = await state(page);
assert.ok(placed > 0 && s.gold < gold, `soldiers were bought by tapping cells (${placed}, gold ${gold} -> ${s.gold})`);
const setup = await shot(page, 'web-setup-portrait');
step(`placed ${placed} soldiers`);

await tap(page, 'btStartBattle');
s = await until(page, 'the fight to start', (x) => x.battleStarted, 10);
await page.waitForTimeout(1500);
const fight = await shot(page, 'web-fight-portrait');
assert.ok(!menu.equals(setup) && !setup.equals(fight) && !menu.equals(fight), 'menu, set-up and fight look different');
await checkTouchSizes(page, 'the fight');
s = await until(page, 'a result', (x) => x.gameState !== 'Default', 240);
step('the battle ended: ' + s.gameState);
await page.waitForTimeout(4500);  // the payout and the save
const saved = await state(page);

await page.reload();
await ready(page);
const reloaded = await state(page);
assert.equal(reloaded.diamondCount, saved.diamondCount, 'the diamonds survive a reload');
assert.equal(reloaded.magicCount, saved.magicCount, 'the magic charges survive a reload');
step('the saved game survived the reload');

// The leaderboard server has the player's entry.
let users = await (await fetch(board + '/users.json')).json();
assert.ok(users && Object.keys(users).length >= 1, 'the player has an entry on the server: ' + JSON.stringify(users));
const firstId = Object.keys(users)[0];
step('the server holds the entry ' + firstId);

// The name field: a tap opens the page's input over it, the typed name reaches the game, and
// SAVE puts it on the server.
await tap(page, 'btCup');
await until(page, 'the player\'s row', (x) => x.cupRows.some((r) => r.shown && r.text.includes('YOU')) && x.buttons.btSave.usable, 15);
await checkTouchSizes(page, 'the leaderboard');
const field = (await targets(page)).widgets.find((w) => w[0] === 'inputField');
assert.ok(field, 'the name field can be tapped');
await page.touchscreen.tap(field[1] + field[3] / 2, field[2] + field[4] / 2);
const input = await waitFor('the page\'s name input', () => page.evaluate(() => {
  const n = document.getElementById('name');
  const r = n.getBoundingClientRect();
  return getComputedStyle(n).display !== 'none' && document.activeElement === n ? [r.left, r.top, r.width, r.height] : null;
}), 5);
const fieldBox = { x: field[1], y: field[2], w: field[3], h: field[4] };
assert.ok(overlap(boxOf(input), fieldBox) && input[2] >= 44 && input[3] >= 44,
  `the input stands over the field (${input} over ${JSON.stringify(fieldBox)})`);
await page.keyboard.type('Tapper');
await tap(page, 'btSave');
users = await waitFor('the name on the server', async () => {
  const u = await (await fetch(board + '/users.json')).json();
  return u[firstId] && u[firstId].username === 'Tapper' ? u : null;
}, 15);
step('the name typed into the field reached the server');

// A second player (another browser profile) cannot rewrite it.
const ctx2 = await browser.newContext(phone);
const second = await open(ctx2);
const other = await state(second.page);
assert.equal(other.panels.pnlMain, true);
const secondErrors = second.errors.length;  // the refused write below is logged by the browser
const status = await second.page.evaluate(async ([id, entry]) => {
  const r = await fetch(`/users/${id}.json`, { method: 'PUT', headers: { 'Content-Type': 'application/json',
    'X-Leaderboard-Secret': 'b'.repeat(64) }, body: JSON.stringify({ ...entry, score: entry.score + 1000 }) });
  return r.status;
}, [firstId, users[firstId]]);
assert.ok(status === 403 || status === 401, 'another player cannot rewrite the entry (answer ' + status + ')');
step('a second player cannot rewrite the first one\'s entry');
await ctx2.close();
await checkRefusedWrites({ browser, board, phone, open, tap, until, waitFor, step });

// ---- Landscape: links, the clipboard, quitting, the set-up ---------------------------------
const ctx3 = await browser.newContext({ ...phone, viewport: { width: 844, height: 390 },
  permissions: ['clipboard-read', 'clipboard-write'] });
// A browser without a share sheet.
await ctx3.addInitScript(() => { delete Navigator.prototype.share; delete navigator.share; });
// Nothing leaves the machine: addresses off the loopback are recorded and refused.
const outside = [];
await ctx3.route((url) => url.hostname !== '127.0.0.1', (route) => { outside.push(route.request().url()); route.abort(); });
const land = await open(ctx3);
await shot(land.page, 'web-menu-landscape');
await checkTouchSizes(land.page, 'the main menu');

const tab = ctx3.waitForEvent('page', { timeout: 5000 });
await tap(land.page, 'btMoreGames');
const opened = await tab;
await waitFor('the store page\'s request', () => outside.length > 0, 5);
assert.match(outside[0], /^https:\/\//, 'the link is an https address');
assert.notEqual(opened, land.page, 'the link opens in a new tab');
await opened.close();
const pages = ctx3.pages().length;
await land.page.evaluate(() => { Module.battlePage.open('javascript:alert(1)'); Module.battlePage.open('file:///etc/passwd'); });
await land.page.waitForTimeout(500);
assert.equal(ctx3.pages().length, pages, 'javascript: and file: addresses are not opened');
step('links open in a new tab, http and https only');

await tap(land.page, 'btShare');
const copied = await waitFor('the clipboard', () => land.page.evaluate(() => navigator.clipboard.readText()), 5);
assert.equal(copied, shareText, 'without a share sheet the text goes to the clipboard');
assert.match(await waitFor('the notice', () => land.page.evaluate(() => window.battle.notice()), 5), /^Copied to the clipboard/);
step('without a share sheet the text is copied and the notice shows');

// Quit: the phone's back asks, Yes shows the thanks screen, and its button starts again.
await land.page.goBack({ timeout: 3000 }).catch(() => null);
await until(land.page, 'the quit question', (x) => x.panels.pnlMessage, 5);
await land.page.waitForTimeout(700);  // the question fades in
await checkTouchSizes(land.page, 'the quit question');
await tap(land.page, 'btMessageYes');
await land.page.waitForSelector('#thanks', { state: 'visible', timeout: 5000 });
assert.match(await land.page.textContent('#thanks'), /thanks for playing/i);
await shot(land.page, 'web-thanks-landscape');
// The tap that quit does not also start the game again: the thanks screen stays.
await land.page.waitForTimeout(300);
assert.equal(await land.page.isVisible('#thanks'), true, 'the thanks screen stays up after the tap that quit');
const again = await land.page.waitForSelector('#again:not([disabled])', { timeout: 3000 });
const againBox = await again.boundingBox();
assert.ok(againBox.width >= 44 && againBox.height >= 44, 'the way back is finger sized');
await land.page.touchscreen.tap(againBox.x + againBox.width / 2, againBox.y + againBox.height / 2);
await land.page.waitForLoadState('load');
await ready(land.page);
assert.equal((await state(land.page)).panels.pnlMain, true, 'the game starts again at the main menu');
step('Quit shows the thanks screen, and its button starts the game again');

await tap(land.page, 'btStart');
await until(land.page, 'the set-up', (x) => x.panels.pnlGame, 10);
await shot(land.page, 'web-setup-landscape');
await checkTouchSizes(land.page, 'the set-up', true);
step('landscape menu and set-up are drawn');
await ctx3.close();

// ---- Sound: silent until the first tap, as browsers want ----------------------------------
// This Chromium lets pages play at once whatever its flags say; a phone's browser does not: here
// every new audio context starts suspended, as a phone's would before the first gesture.
const ctx4 = await browser.newContext(phone);
await ctx4.addInitScript(() => {
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Real = window[name];
    if (!Real) continue;
    window[name] = class extends Real { constructor(...args) { super(...args); this.suspend(); } };
  }
});
const quiet = await open(ctx4);
const before = await waitFor('the sound to settle', async () => {
  const a = await quiet.page.evaluate(() => window.battle.audio());
  return a === 'running' ? null : a;
}, 5);
assert.ok(before === 'suspended' || before === 'unavailable', 'no sound before a gesture: ' + before);
// A tap on an empty spot of the menu (the preview stage) does nothing but wake the sound.
const vp = quiet.page.viewportSize();
await quiet.page.touchscreen.tap(vp.width / 2, vp.height * 0.45);
await quiet.page.waitForTimeout(500);
const after = await quiet.page.evaluate(() => window.battle.audio());
if (before === 'suspended') assert.equal(after, 'running', 'the first tap starts the sound');
else assert.equal(after, 'unavailable', 'without sound the game stays silent');
assert.equal((await state(quiet.page)).panels.pnlMain, true, 'the tap did nothing else');
step(`sound: ${before} before the first tap, ${after} after it`);
await ctx4.close();

// ---- Plain static hosting: the board in the browser, then offline --------------------------
const stat = await serve(folder);
const staticBase = `http://127.0.0.1:${stat.address().port}`;
const ctx5 = await browser.newContext(phone);
const host = await open(ctx5, staticBase);
const boardFile = () => host.page.evaluate(() => {
  try { return JSON.parse(FS.readFile('/data/leaderboard.json', { encoding: 'utf8' })); } catch (e) { return null; }
});
const kept = await waitFor('the board in the browser', async () => {
  const b = await boardFile();
  return b && b.users && Object.keys(b.users).length === 1 ? b : null;
}, 15);
const mine = Object.keys(kept.users)[0];
// The data folder reaches IndexedDB a moment after each write.
await waitFor('the browser storage to be written', () => host.page.evaluate(() =>
  !Module.battleSync || (!Module.battleSync.running && !Module.battleSync.again)), 10);
await host.page.evaluate(() => navigator.serviceWorker.ready);
await host.page.reload();
await ready(host.page);
assert.deepEqual(Object.keys((await boardFile()).users), [mine], 'the browser keeps the entry across a reload');
await tap(host.page, 'btCup');
await until(host.page, 'the player\'s row', (x) => x.cupRows.some((r) => r.shown && r.text.includes('YOU')), 10);
step('with no leaderboard server the entry is kept in the browser and shown after a reload');
// Resources that plain hosting does not have (the leaderboard's addresses) are no fault.
const hostErrors = host.errors.filter((e) => !/Failed to load resource/.test(e));

// Offline: the server is gone; the service worker's cache starts the game.
stat.closeAllConnections();
await new Promise((r) => stat.close(r));
await host.page.reload();
await ready(host.page);
assert.equal((await state(host.page)).panels.pnlMain, true, 'offline, the game starts from the cache');
step('with the server stopped a reload starts the game from the service worker\'s cache');
await ctx5.close();

// ---- The installed phone app (phone_app.mjs) ----------------------------------------------
const appErrors = await phoneApp(browser, { base, board, folder, phone, open, ready, state, tap, until, waitFor, targets, step });

await checkReplayLink(browser, base, phone, step);

const all = [...errors, ...second.errors.slice(0, secondErrors), ...land.errors, ...quiet.errors, ...hostErrors, ...appErrors];
for (const e of all) console.error('page error: ' + e);
assert.equal(all.length, 0, 'no error in the pages\' consoles');
await browser.close();
console.log('web: all browser checks passed');
