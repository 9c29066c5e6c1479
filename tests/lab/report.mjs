// Opens a battle lab HTML report in Chromium with every request blocked, as a designer opening
// the file would see it, and checks it against the run's JSON results: no console error, no
// request leaving the page, one heatmap cell per match-up whose title and label carry its win
// rate, and the table of match-ups. Usage: node report.mjs REPORT.html RESULTS.json
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';
import fs from 'node:fs';

// playwright-core is installed with the browser tests (tests/web/package.json).
const require = createRequire(new URL('../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const [htmlPath, jsonPath] = process.argv.slice(2);
const html = fs.readFileSync(htmlPath, 'utf8');
const results = JSON.parse(fs.readFileSync(jsonPath, 'utf8'));
const step = (t) => console.log('lab report: ' + t);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--host-resolver-rules=MAP * ~NOTFOUND'],
});
try {
  const context = await browser.newContext();
  // The report is handed over for one address; every other request is counted and refused.
  const pageUrl = 'http://lab-report.invalid/report.html';
  const leaving = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url === pageUrl) return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
    leaving.push(url);
    return route.abort('blockedbyclient');
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('websocket', (ws) => leaving.push(ws.url()));
  await page.goto(pageUrl, { waitUntil: 'load' });
  await page.waitForTimeout(300);

  const rows = results.rows.length, columns = results.columns.length;
  const cells = await page.$$eval('svg rect.cell', (rects) => rects.map((r) => {
    const box = r.getBoundingClientRect();
    return {
      row: Number(r.dataset.row), column: Number(r.dataset.column),
      title: r.querySelector('title')?.textContent ?? '', label: r.getAttribute('aria-label') ?? '',
      width: box.width, height: box.height,
    };
  }));
  assert.equal(cells.length, rows * columns, `one heatmap cell per match-up (${rows} x ${columns})`);
  const seen = new Set();
  let played = 0;
  for (const c of cells) {
    const at = c.row * columns + c.column;
    assert.ok(!seen.has(at), `cell ${c.row},${c.column} is drawn once`);
    seen.add(at);
    assert.ok(c.width > 10 && c.height > 10, `cell ${c.row},${c.column} is visible`);
    const cell = results.cells[at];
    const t = cell.tally;
    assert.equal(c.title, c.label, 'the title and the label say the same');
    assert.ok(c.title.startsWith(`${cell.a} against ${cell.b}: `), `cell ${at} names its armies: ${c.title}`);
    if (t.fights === 0) {
      assert.ok(c.title.endsWith('not played'), c.title);
      continue;
    }
    ++played;
    const rate = (100 * t.winsA / t.fights).toFixed(1) + '%';
    assert.ok(c.title.includes(`the row wins ${rate} of ${t.fights} fights`), `cell ${at} carries ${rate}: ${c.title}`);
    const draws = (100 * t.draws / t.fights).toFixed(1) + '%';
    assert.ok(c.title.includes(`draws ${draws} (${t.timeOuts} at the time limit)`), `cell ${at} carries its draws: ${c.title}`);
  }
  assert.ok(played > 0, 'the fixture holds fights');
  // The legend stands whole inside the picture: no line of it is cut off at the right.
  const legend = await page.$$eval('svg text.legend', (texts) => texts.map((t) => ({
    text: t.textContent, right: t.getBBox().x + t.getBBox().width, width: t.ownerSVGElement.width.baseVal.value,
  })));
  assert.ok(legend.length >= 2, 'the heatmap has its legend');
  for (const l of legend) assert.ok(l.right <= l.width, `"${l.text}" ends at ${l.right} of ${l.width} px`);
  assert.ok(legend.some((l) => l.text.includes('D its draws')), 'the legend says how draws are shown');
  step(`${cells.length} heatmap cells, ${played} played, each with its win rate`);

  const tableRows = await page.$$eval('table tr', (trs) => trs.length - 1);
  assert.equal(tableRows, results.cells.length, 'one table row per match-up');
  const text = await page.textContent('body');
  assert.ok(text.includes(`content version ${results.contentVersion}`), 'the page names its content version');

  assert.deepEqual(leaving, [], 'no request leaves the page');
  assert.deepEqual(errors, [], 'no console errors');
  step('no request left the page, no console errors');
} finally {
  await browser.close();
}
