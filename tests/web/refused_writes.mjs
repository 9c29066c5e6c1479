// The browser build's answer to a refused write, as the desktop's: a 403 that is not the
// board's own (a captive portal's page) is an ordinary failed write that changes nothing, and
// only the board's ownership answer sets the key aside and brings the entry back under a new
// identity. The refusals are made by the browser's own request routing; the rest reaches the
// real server.
import assert from 'node:assert/strict';

export async function checkRefusedWrites({ browser, board, phone, open, tap, until, waitFor, step }) {
  const ctx = await browser.newContext(phone);
  let refuse = null;  // { guid, type, body }: writes of that entry answer 403 with this
  const puts = [];
  await ctx.route((url) => /^\/users\/[^/]+\.json$/.test(url.pathname), (route) => {
    const req = route.request();
    if (req.method() !== 'PUT') return route.continue();
    const guid = decodeURIComponent(new URL(req.url()).pathname.slice(7, -5));
    puts.push({ guid, secret: req.headers()['x-leaderboard-secret'] });
    if (!refuse || (refuse.guid && refuse.guid !== guid)) return route.continue();
    return route.fulfill({ status: 403, contentType: refuse.type, body: refuse.body });
  });
  const { page } = await open(ctx);
  const files = () => page.evaluate(() => FS.readdir('/data').filter((n) => n.startsWith('leaderboard.key')));
  const key = () => page.evaluate(() => FS.readFile('/data/leaderboard.key', { encoding: 'utf8' }).trim());
  await tap(page, 'btCup');
  await until(page, 'the player\'s row', (x) => x.cupRows.some((r) => r.shown && r.text.includes('YOU')) && x.buttons.btSave.usable, 15);
  const first = puts[0].guid, firstKey = await key();
  const save = async (label) => {
    const n = puts.length;
    await tap(page, 'btSave');
    await until(page, 'the name\'s write', (x) => puts.length > n && x.btSaveLabel !== 'WAIT', 15);
    assert.equal((await state(page)).btSaveLabel, label);
  };
  const state = (p) => p.evaluate(() => window.battle.state());

  refuse = { type: 'text/html', body: '<html><body>Sign in to use the Wi-Fi</body></html>' };
  for (let i = 0; i < 3; ++i) await save('ERROR');
  assert.deepEqual(await files(), ['leaderboard.key'], 'a captive portal\'s 403 sets no key aside');
  assert.equal(await key(), firstKey);
  assert.ok(puts.slice(1).every((p) => p.guid === first && p.secret === firstKey), 'no write under another identity');
  step('a captive portal\'s 403 is an ordinary failed write: no key set aside, no new identity');

  refuse = { guid: first, type: 'application/json', body: JSON.stringify({ error: 'the entry belongs to another player' }) };
  const before = puts.length;
  await save('OK');
  const fresh = puts.slice(before).filter((p) => p.guid !== first);
  assert.equal(fresh.length, 1, 'one write under the new identity: ' + JSON.stringify(puts.slice(before)));
  assert.deepEqual((await files()).sort(), ['leaderboard.key', 'leaderboard.key.damaged-1'], 'the old key is kept aside');
  assert.notEqual(fresh[0].secret, firstKey, 'the new entry is written under the new key');
  assert.equal(fresh[0].secret, await key());
  const users = await (await fetch(board + '/users.json')).json();
  assert.ok(users[fresh[0].guid], 'the entry is on the board under its new identity');
  await save('OK');  // later writes go to the new entry
  assert.equal((await files()).length, 2);
  step('the board\'s own ownership answer renews the identity once, keeping the old key aside');
  await ctx.close();
}
