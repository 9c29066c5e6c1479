// A loopback static server for the browser tests and benchmark: the page's files from a folder,
// and the leaderboard's requests (/users...) passed on to a leaderboard server port, or, with
// none, answered "not found" as plain static hosting does (the page then keeps the board in the
// browser), or, with 'hang' for the port, never answered at all (a server that has stopped
// answering). As a program: node serve.mjs FOLDER [LEADERBOARD_PORT]; prints "listening on PORT".
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
  '.data': 'application/octet-stream' };

// Starts serving `folder` on a free loopback port; resolves to the server once it listens.
export function serve(folder, boardPort) {
  const root = path.resolve(folder);
  const hanging = new Set();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/users')) {
      if (!boardPort) { res.writeHead(404); res.end(); return; }
      if (boardPort === 'hang') { hanging.add(res); return; }
      const up = http.request({ host: '127.0.0.1', port: Number(boardPort), path: req.url, method: req.method,
        headers: req.headers }, (r) => { res.writeHead(r.statusCode, r.headers); r.pipe(res); });
      up.on('error', () => { res.writeHead(502); res.end(); });
      req.pipe(up);
      return;
    }
    let file;
    try {
      file = path.resolve(root, '.' + decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
    } catch {
      res.writeHead(400); res.end(); return;
    }
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404); res.end(); return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  server.on('close', () => { for (const res of hanging) res.destroy(); });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [folder, boardPort] = process.argv.slice(2);
  const server = await serve(folder, boardPort);
  console.log('listening on ' + server.address().port);
}
