// A loopback static server for the browser benchmark: the page's files from a folder, and the
// leaderboard's requests (/users...) passed on to a leaderboard server port (none answers there
// in the benchmark, which then keeps the board in the browser). Usage: node serve.mjs FOLDER LEADERBOARD_PORT; prints "listening on PORT".
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const [folder, boardPort] = process.argv.slice(2);
const root = path.resolve(folder);
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
  '.data': 'application/octet-stream' };

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (url.pathname.startsWith('/users')) {
    const up = http.request({ host: '127.0.0.1', port: Number(boardPort), path: req.url, method: req.method,
      headers: req.headers }, (r) => { res.writeHead(r.statusCode, r.headers); r.pipe(res); });
    up.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(up);
    return;
  }
  const file = path.resolve(root, '.' + decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404); res.end(); return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
server.listen(0, '127.0.0.1', () => console.log('listening on ' + server.address().port));
