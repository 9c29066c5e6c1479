// Figures of the browser build (not a test): the gzip-compressed download size of the page's
// files, the time from navigation to the first drawn menu frame, and the game's frame times over
// a 20-against-20 fight at 390x844 (a phone) and 1280x720. Usage: node bench.mjs BASE_URL FOLDER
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
console.log(`size total: ${(total / 1048576).toFixed(2)} MiB gzip (goal 3 MB)`);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
for (const [w, h, touch] of [[390, 844, true], [1280, 720, false]]) {
  const ctx = await browser.newContext({ viewport: { width: w, height: h }, hasTouch: touch, isMobile: touch });
  const page = await ctx.newPage();
  const t0 = Date.now();
  await page.goto(base + '/index.html');
  await page.waitForFunction(() => window.battle && window.battle.ready() && window.battle.frameMs() > 0, null,
    { polling: 'raf', timeout: 60000 });
  console.log(`${w}x${h} first menu frame: ${Date.now() - t0} ms after navigation`);
  await page.evaluate(() => window.battle.demo(20));
  const times = await page.evaluate(() => new Promise((done) => {
    const out = [];
    const tick = () => {
      out.push(window.battle.frameMs());
      if (out.length < 600) requestAnimationFrame(tick); else done(out);
    };
    requestAnimationFrame(tick);
  }));
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`${w}x${h} 20v20 fight, ${times.length} frames: median ${at(0.5).toFixed(2)} ms, 99th percentile ${at(0.99).toFixed(2)} ms`);
  await ctx.close();
}
await browser.close();
