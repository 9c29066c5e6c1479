// A replay link opened in the browser: "index.html#replay=CODE" plays the fight the code
// recorded, with the replay's controls, in a throwaway state: the player's saved game in the
// browser's storage is neither read nor changed by it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

// A fight played headless through the buttons (a strike, the video offer) and its link from the
// result banner's button; the headless replay's result to compare with.
function playedLink() {
  const script = ['frames 1', 'click btStart', 'tap-cell 0 4', 'tap-cell 2 4', 'tap-cell 1 3', 'click btStartBattle',
    'frames 100', 'click btMagic', 'frames 50', 'click btVideoPanel', 'frames 100', 'click btVideoClose',
    'until-result 600', 'click btShareReplay', 'dump', ''].join('\n');
  const run = spawnSync('build/battle', ['--headless', '--script', '-', '--seed', '21'], { input: script, encoding: 'utf8' });
  const dump = run.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l)).pop();
  assert.ok(dump && dump.lastShared.startsWith('index.html#replay=B2-'), 'the banner shares a link: ' + run.stderr);
  const code = dump.lastShared.slice('index.html#replay='.length);
  const replay = JSON.parse(spawnSync('build/battle', ['--headless', '--replay', code], { encoding: 'utf8' }).stdout);
  return { link: dump.lastShared, code, result: replay.result };
}

export async function checkReplayLink(browser, base, context, step) {
  const { link, code, result } = playedLink();
  const ctx = await browser.newContext(context);
  const errors = [];
  const watch = (page) => {
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    return page;
  };
  const ready = (page) => page.waitForFunction(() => window.battle && window.battle.ready(), null, { timeout: 60000 });
  const state = (page) => page.evaluate(() => window.battle.state());

  // The player's own game first: a saved game in the browser's storage.
  const own = watch(await ctx.newPage());
  await own.goto(base + '/index.html');
  await ready(own);
  await own.waitForFunction(() => !Module.battleSync || (!Module.battleSync.running && !Module.battleSync.again),
    null, { timeout: 10000 });
  const saved = await state(own);
  await own.close();

  const page = watch(await ctx.newPage());
  await page.goto(base + '/' + link);
  await ready(page);
  let s = await state(page);
  assert.equal(s.battleStarted, true, 'the link opens on the fight');
  assert.ok(s.labels.lblReplay.startsWith('Replay'), 'the replay says so: ' + s.labels.lblReplay);
  // The fight plays to the result the headless replay reached, at the real time's pace.
  const end = Date.now() + 90000;
  while (s.gameState === 'Default') {
    assert.ok(Date.now() < end, 'the replay reached no result');
    await page.waitForTimeout(500);
    s = await state(page);
  }
  assert.equal(s.gameState === 'Win' ? 'WIN' : 'LOST', result, 'the browser replays the fight as recorded');
  assert.equal(s.battleCode, code, 'the same fight, frame lengths and actions');
  assert.ok(s.labels.lblReplay.includes('over'), 'the replay says it is over: ' + s.labels.lblReplay);
  await page.close();

  // The player's game is as it was: the replay's win paid nothing into it.
  const own2 = watch(await ctx.newPage());
  await own2.goto(base + '/index.html');
  await ready(own2);
  const after = await state(own2);
  for (const key of ['diamondCount', 'totalDiamondCount', 'magicCount'])
    assert.equal(after[key], saved[key], `the replay left the saved ${key} alone`);
  await own2.close();
  step(`a replay link plays its fight (${result}) to the end and leaves the player's saved game alone`);
  // A fight played in the browser on its real clock (a strike in it) replays headless as played.
  const play = watch(await ctx.newPage());
  await play.goto(base + '/index.html');
  await ready(play);
  await play.waitForFunction(() => !window.battle.state().panels.pnlLoading, null, { timeout: 20000 });
  const tapAt = async (x, y) => { await play.touchscreen.tap(x, y); await play.waitForTimeout(250); };
  const button = async (name) => {
    const t = await play.evaluate(() => window.battle.targets());
    assert.ok(t.buttons[name], `the button ${name} can be tapped`);
    await tapAt(t.buttons[name][0], t.buttons[name][1]);
  };
  await button('btStart');
  for (const [row, col] of [[1, 4], [2, 4], [1, 3]]) {
    const cell = (await play.evaluate(() => window.battle.targets())).cells.find((c) => c[0] === row && c[1] === col);
    if (cell) await tapAt(cell[2], cell[3]);
  }
  await button('btStartBattle');
  await play.waitForTimeout(2000);
  await button('btMagic');
  let p = await state(play);
  const until = Date.now() + 120000;
  while (p.gameState === 'Default') {
    assert.ok(Date.now() < until, 'the fight in the browser reached no result');
    await play.waitForTimeout(250);
    p = await state(play);
  }
  const played = p.battleCode;
  assert.ok(played.startsWith('B2-'), 'the browser\'s fight leaves a code of the fight as played');
  const again = JSON.parse(spawnSync('build/battle', ['--headless', '--replay', played], { encoding: 'utf8' }).stdout);
  assert.equal(again.result, p.gameState === 'Win' ? 'WIN' : 'LOST', 'the browser\'s fight replays to its result');
  assert.equal(again.battleCode, played, 'the replay makes the same frames and actions again');
  assert.ok(again.frameLengths.runs > 1 && again.eventsApplied.some((e) => e.event === 'magicStrike'),
    'the real clock\'s frame lengths and the strike were recorded');
  await play.close();
  step(`a fight played in the browser (${again.result}, ${again.frameLengths.runs} frame lengths) replays as played`);

  await ctx.close();
  assert.deepEqual(errors, [], 'no error in the replay\'s console');
}
