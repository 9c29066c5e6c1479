// Plays the browser build in Chromium as a phone would: a touch-enabled phone-sized page, taps
// only. Usage: node run.mjs BASE_URL BOARD_URL SCREENSHOT_DIR. Exits non-zero on the first fault.
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import fs from 'node:fs';

const [base, board, shots] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});
const step = (t) => console.log('web: ' + t);

async function open(context) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(base + '/index.html');
  await page.waitForFunction(() => window.battle && window.battle.ready(), null, { timeout: 60000 });
  await page.waitForTimeout(1500);  // the loading cover
  return { page, errors };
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
const shot = async (page, name) => {
  const file = `${shots}/${name}.png`;
  await page.screenshot({ path: file });
  const bytes = fs.readFileSync(file);
  assert.ok(bytes.length > 15000, `${name} is not a blank screen (${bytes.length} bytes)`);
  return bytes;
};

// ---- Portrait: a whole battle by touch, then a reload --------------------------------------
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 };
const ctx1 = await browser.newContext(phone);
let { page, errors } = await open(ctx1);
let s = await state(page);
assert.equal(s.panels.pnlMain, true, 'the main menu is shown');
const canvas = await page.evaluate(() => [document.getElementById('canvas').width, innerWidth * devicePixelRatio]);
assert.equal(canvas[0], canvas[1], 'the canvas is drawn at the device pixel ratio');
const menu = await shot(page, 'web-menu-portrait');
step('the main menu is drawn');

await tap(page, 'btStart');
s = await until(page, 'the set-up', (x) => x.panels.pnlGame, 10);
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
s = await until(page, 'a result', (x) => x.gameState !== 'Default', 240);
step('the battle ended: ' + s.gameState);
await page.waitForTimeout(4500);  // the payout and the save
const saved = await state(page);

await page.reload();
await page.waitForFunction(() => window.battle && window.battle.ready(), null, { timeout: 60000 });
await page.waitForTimeout(1500);
const reloaded = await state(page);
assert.equal(reloaded.diamondCount, saved.diamondCount, 'the diamonds survive a reload');
assert.equal(reloaded.magicCount, saved.magicCount, 'the magic charges survive a reload');
step('the saved game survived the reload');

// The leaderboard server has the player's entry.
const users = await (await fetch(board + '/users.json')).json();
assert.ok(users && Object.keys(users).length >= 1, 'the player has an entry on the server: ' + JSON.stringify(users));
const firstId = Object.keys(users)[0];
step('the server holds the entry ' + firstId);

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

// ---- Landscape: the menu and the set-up -----------------------------------------------------
const ctx3 = await browser.newContext({ ...phone, viewport: { width: 844, height: 390 } });
const land = await open(ctx3);
await shot(land.page, 'web-menu-landscape');
await tap(land.page, 'btStart');
await until(land.page, 'the set-up', (x) => x.panels.pnlGame, 10);
await shot(land.page, 'web-setup-landscape');
step('landscape menu and set-up are drawn');

const all = [...errors, ...second.errors.slice(0, secondErrors), ...land.errors];
for (const e of all) console.error('page error: ' + e);
assert.equal(all.length, 0, 'no error in the pages\' consoles');
await browser.close();
console.log('web: all browser checks passed');
