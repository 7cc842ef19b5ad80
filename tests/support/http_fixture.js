// A small HTTP server for the client tests. Listens on 127.0.0.1 on a port
// the system picks, prints that port on one line, and exits when its
// standard input closes or after a fixed lifetime, whichever comes first.
'use strict';
const http = require('http');

const LIFETIME_MS = Number(process.argv[2] || 120000);
const seqCounts = new Map();
// Every request but those of /log itself, for tests that must see what
// reached this server (and how often).
const received = [];

function bytesBody() {
  const parts = [0x61, 0x00, 0x62, 0x0d, 0x0a, 0x63];
  for (let b = 0x80; b <= 0xff; b++) parts.push(b);
  return Buffer.from(parts);
}

function withCookies(res, status, body) {
  res.setHeader('Set-Cookie', ['first=1; Path=/', 'second=2; Path=/']);
  res.writeHead(status, { 'Content-Type': 'text/plain' });
  res.end(body);
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const q = req.url.indexOf('?');
    const path = q < 0 ? req.url : req.url.slice(0, q);
    const query = q < 0 ? '' : req.url.slice(q + 1);
    let m;
    if (path === '/log') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(received));
      return;
    }
    received.push({
      method: req.method,
      url: req.url,
      headers: req.headers,
      body: Buffer.concat(chunks).toString('base64'),
    });
    if ((m = /^\/status\/(\d+)$/.exec(path))) {
      res.writeHead(Number(m[1]), { 'Content-Type': 'text/plain' });
      res.end('status ' + m[1]);
    } else if (path === '/redirect' || path === '/api/redirect') {
      // ?to=<url> sends the redirect elsewhere, to show where curl refuses
      // to go; ?code=<n> picks the status (302 by default).
      const params = new URLSearchParams(query);
      const to = params.get('to');
      res.writeHead(Number(params.get('code') || 302), { Location: to || '/final', 'X-Hop': 'redirect' });
      res.end('moved');
    } else if (path.startsWith('/api/') || path === '/secret') {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end(path === '/secret' ? 'secret' : 'api ' + path);
    } else if (path === '/final' || path === '/cookies') {
      withCookies(res, 200, path.slice(1));
    } else if ((m = /^\/slow\/(\d+)$/.exec(path))) {
      setTimeout(() => {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        res.end('slow');
      }, Number(m[1]));
    } else if (path === '/echo') {
      const headers = {};
      for (const [k, v] of Object.entries(req.headers)) headers[k.toLowerCase()] = v;
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({
        method: req.method,
        path: path,
        query: query,
        headers: headers,
        body: Buffer.concat(chunks).toString('base64'),
      }));
    } else if (path === '/bytes') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.end(bytesBody());
    } else if ((m = /^\/seq\/([A-Za-z0-9_-]+)$/.exec(path))) {
      const n = (seqCounts.get(m[1]) || 0) + 1;
      seqCounts.set(m[1], n);
      const status = n <= 2 ? 500 : 200;
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ attempt: n }));
    } else {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(server.address().port + '\n');
});

const stop = () => process.exit(0);
process.stdin.on('end', stop);
process.stdin.on('close', stop);
process.stdin.resume();
setTimeout(stop, LIFETIME_MS).unref();
