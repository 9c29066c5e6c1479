// A counting proxy for the browser tests: it stands between the browser and a server on the
// loopback, passes every request and answer on unchanged (Accept-Encoding included), and counts
// the bytes of the answers as they cross the wire (status lines, headers and bodies): all of
// them at the sockets, and each answer's own (its body and headers) in the log by path.
// rewrite(path, body) may change an answer's body (a new build's files), given whole.
import http from 'node:http';

export async function countingProxy(targetPort) {
  const log = [];  // { path, status, bytes, encoding }
  let rewrite = null;
  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const change = rewrite && rewrite(path);
    const asked = { ...req.headers };
    // A body to change is asked for plain and whole.
    if (change) { delete asked['accept-encoding']; delete asked['if-none-match']; }
    const up = http.request({ host: '127.0.0.1', port: targetPort, path: req.url, method: req.method,
      headers: asked }, (r) => {
      const entry = { path, status: r.statusCode, bytes: 0, encoding: r.headers['content-encoding'] || '' };
      log.push(entry);
      const headers = { ...r.headers };
      const send = (body) => {
        if (change) { delete headers['etag']; headers['content-length'] = String(body.length); delete headers['content-encoding']; }
        res.writeHead(r.statusCode, headers);
        entry.bytes = body.length + Object.entries(headers).reduce((n, [k, v]) => n + k.length + String(v).length + 4, 16);
        res.end(body);
      };
      const parts = [];
      r.on('data', (d) => parts.push(d));
      r.on('end', () => {
        let body = Buffer.concat(parts);
        if (change && r.statusCode === 200 && !entry.encoding) body = Buffer.from(change(body.toString('utf8')));
        send(body);
      });
    });
    up.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(up);
  });
  // Bytes as written to the browser's sockets: everything the answers cost on the wire.
  let wire = 0;
  server.on('connection', (socket) => {
    const write = socket.write.bind(socket);
    socket.write = (chunk, ...rest) => {
      wire += typeof chunk === 'string' ? Buffer.byteLength(chunk) : chunk.length;
      return write(chunk, ...rest);
    };
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    log,
    wire: () => wire,
    // The answers' own bytes logged from `from` on, but those whose path `skip` matches.
    bytes: (from = 0, skip = () => false) => log.slice(from).filter((e) => !skip(e.path)).reduce((n, e) => n + e.bytes, 0),
    setRewrite: (f) => { rewrite = f; },
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}
