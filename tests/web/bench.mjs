// Figures of the browser build (not a test): the gzip-compressed download size of the page's
// files, the time from navigation to the first drawn menu frame, and the game's own work per
// frame over a 20-against-20 fight of all five unit types with magic strikes, at 390x844 (a
// phone, touch) and 1280x720, drawn as a played fight: the battle screen opened with the menu's
// start button, the armies placed on its grid, the fight started as the battle's start button starts
// it, and a strike tapped whenever the magic button is shown. The fight is timed with Chromium's
// CPU throttled 4x (a mid-range phone; goal: median 8 ms, 99th percentile 16 ms) and once
// without, over 600 frames, and apart the frames of those while the fight still ran (the rest show
// the result). Usage: node bench.mjs BASE_URL FOLDER
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [base, folder] = process.argv.slice(2);
let total = 0;
// The page's files (the game's carry a hash in their names), not their precompressed copies.
const files = fs.readdirSync(folder, { recursive: true }).map(String)
  .filter((f) => fs.statSync(path.join(folder, f)).isFile() && !/\.(br|gz)$/.test(f)).sort();
for (const f of files) {
  const n = zlib.gzipSync(fs.readFileSync(path.join(folder, f)), { level: 9 }).length;
  total += n;
  console.log(`size ${f}: ${(n / 1024).toFixed(1)} KiB gzip`);
}
console.log(`size total: ${(total / 1048576).toFixed(2)} MiB gzip (goal 1.5 MB)`);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

// The game's work in each of the next `n` frames, in ms.
const frames = (page, n) => page.evaluate((n) => new Promise((done) => {
  const out = [];
  const tick = () => {
    out.push(window.battle.frameMs());
    if (out.length < n) requestAnimationFrame(tick); else done(out);
  };
  requestAnimationFrame(tick);
}), n);

for (const [w, h, touch] of [[390, 844, true], [1280, 720, false]]) {
  for (const throttle of [4, 1]) {
    const ctx = await browser.newContext({ viewport: { width: w, height: h }, hasTouch: touch, isMobile: touch });
    const page = await ctx.newPage();
    const tap = async (name) => {
      const t = await page.evaluate(() => window.battle.targets());
      const at = t && t.buttons[name];
      if (!at) return false;
      if (touch) await page.touchscreen.tap(at[0], at[1]); else await page.mouse.click(at[0], at[1]);
      return true;
    };
    const t0 = Date.now();
    await page.goto(base + '/index.html');
    await page.waitForFunction(() => window.battle && window.battle.ready() && window.battle.frameMs() > 0, null,
      { polling: 'raf', timeout: 60000 });
    if (throttle === 4) console.log(`${w}x${h} first menu frame: ${Date.now() - t0} ms after navigation`);
    await frames(page, 30);
    if (!(await tap('btStart'))) throw new Error('the main menu shows no start button');
    await frames(page, 20);
    // A build from before the played demo starts its plain demo fight.
    await page.evaluate(() => (Module._web_demo_played ? Module._web_demo_played(20) : window.battle.demo(20)));
    await frames(page, 5);
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
    // The result panel is looked for every ten frames, outside the game's frames.
    const fighting = () => page.evaluate(() => { const s = window.battle.state(); return !(s && s.panels && s.panels.pnlResult); });
    let times = [], fight = [], strikes = 0, on = true;
    while (times.length < 600) {
      const chunk = await frames(page, 10);
      times = times.concat(chunk);
      if (on) fight = fight.concat(chunk);
      on = on && (await fighting());
      if (on && times.length % 60 === 0 && (await tap('btMagic'))) ++strikes;
    }
    const figures = (list) => {
      const sorted = [...list].sort((a, b) => a - b);
      const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
      return `median ${at(0.5).toFixed(2)} ms, 99th percentile ${at(0.99).toFixed(2)} ms`;
    };
    console.log(`${w}x${h} 20v20 fight, CPU ${throttle}x slower, ${times.length} frames, ${strikes} magic taps: ` +
      figures(times));
    console.log(`${w}x${h}   of which the ${fight.length} frames while the fight ran: ${figures(fight)}`);
    await ctx.close();
  }
}
await browser.close();
