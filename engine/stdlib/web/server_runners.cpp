/*
 * Carries two complete Node.js servers as string constants, one for files under a folder and one
 * for canned answers. Both take their settings from the command line, bind to the loopback address
 * and report one line through a synchronous write. In both, the listening flag splits server
 * errors in two: before it is set an error is reported and ends the process, afterwards it is
 * ignored. The file server passes a request through a chain of file system callbacks; the route
 * server reads its table once at start and answers when the request body has ended.
 */
#include "stdlib/web/server_runners.h"

namespace ZevoStd {

// The URL parser applies dot segments before decodeURIComponent runs, so "/..%2Fx" becomes "../x"
// only afterwards and the first inside() test answers 403. guard() wraps each file system callback
// in the chain because the try around serve() has returned by the time they run. From fs.open on,
// every refusal closes the descriptor itself; send() closes it for HEAD and empty files and
// otherwise leaves it to the stream. Size 0 needs that branch, as end would be -1. The pipe does
// not end the response: with 7 of 10 promised bytes sent, the 'end' handler destroys it instead.
const std::string_view kStaticRunnerText = R"JS('use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const root = path.resolve(process.argv[2] || '.');
const port = process.argv[3] ? Number(process.argv[3]) : 8000;
let realRoot = root;
try { realRoot = fs.realpathSync(root); } catch (e) { }
const C = fs.constants;
// O_NONBLOCK: opening a FIFO or device never waits; only regular files are
// served, the rest is 404.
const OPEN_FLAGS = C.O_RDONLY | (C.O_NONBLOCK || 0) | (C.O_NOFOLLOW || 0);

// The one line the engine waits for on standard output.
function report(line) {
  try { fs.writeSync(1, line + '\n'); } catch (e) { }
}

// No single request may end the server: a failure that escapes the handlers
// below is dropped here.
process.on('uncaughtException', () => { });

function inside(base, p) {
  if (p === base) return true;
  return p.startsWith(base.endsWith(path.sep) ? base : base + path.sep);
}

function plain(res, status, text, head) {
  if (res.headersSent) return res.destroy();
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(head ? undefined : text);
}

// A callback whose throw is answered 404 instead of escaping.
function guard(res, head, fn) {
  return (...args) => {
    try { fn(...args); } catch (e) { plain(res, 404, 'not found', head); }
  };
}

// Streams exactly size bytes of the open descriptor; a file that shrank
// meanwhile cuts the connection, so the short body cannot pass as whole.
function send(res, fd, size, head) {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': size });
  if (head || size === 0) {
    fs.close(fd, () => { });
    return res.end();
  }
  const stream = fs.createReadStream(null, { fd: fd, start: 0, end: size - 1, autoClose: true });
  let sent = 0;
  stream.on('data', (chunk) => { sent += chunk.length; });
  stream.on('error', () => res.destroy());
  stream.on('end', () => { if (sent === size) res.end(); else res.destroy(); });
  res.on('close', () => stream.destroy());
  stream.pipe(res, { end: false });
}

function serve(req, res) {
  const head = req.method === 'HEAD';
  if (req.method !== 'GET' && !head) return plain(res, 405, 'method not allowed', head);
  let rel;
  try {
    rel = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  } catch (e) {
    return plain(res, 400, 'bad request', head);
  }
  rel = rel.replace(/^\/+/, '');
  if (rel === '') rel = 'index.html';
  if (rel.indexOf('\0') >= 0) return plain(res, 404, 'not found', head);
  let file = path.resolve(root, rel);
  if (!inside(root, file)) return plain(res, 403, 'forbidden', head);
  fs.stat(file, guard(res, head, (err, st) => {
    if (err) return plain(res, 404, 'not found', head);
    if (st.isDirectory()) file = path.join(file, 'index.html');
    // The lexical test above cannot see symbolic links: the file's real
    // path must lie inside the real root as well.
    fs.realpath(file, guard(res, head, (err2, real) => {
      if (err2) return plain(res, 404, 'not found', head);
      if (!inside(realRoot, real)) return plain(res, 403, 'forbidden', head);
      fs.open(real, OPEN_FLAGS, guard(res, head, (err3, fd) => {
        if (err3) return plain(res, 404, 'not found', head);
        // A folder on the way may have been swapped for a link since the
        // test above: what counts is where the opened descriptor lies.
        fs.readlink('/proc/self/fd/' + fd, guard(res, head, (err5, opened) => {
          if (err5 || !inside(realRoot, opened)) {
            fs.close(fd, () => { });
            return plain(res, err5 ? 404 : 403, err5 ? 'not found' : 'forbidden', head);
          }
          fs.fstat(fd, guard(res, head, (err4, fst) => {
            if (err4 || !fst.isFile()) {
              fs.close(fd, () => { });
              return plain(res, 404, 'not found', head);
            }
            send(res, fd, fst.size, head);
          }));
        }));
      }));
    }));
  }));
}

const server = http.createServer((req, res) => {
  res.on('error', () => { });
  try { serve(req, res); } catch (e) { plain(res, 404, 'not found', req.method === 'HEAD'); }
});
// Before it listens, a server error means the port cannot be had; later
// ones (a failed accept) are no reason to stop.
let listening = false;
server.on('error', (e) => {
  if (listening) return;
  report('error: ' + (e && e.code === 'EADDRINUSE' ? 'address already in use' : String(e && e.message)));
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  listening = true;
  report('listening');
});
)JS";

// For GET /a the keys "GET /a", "* /a" and "/a" are tried, then "*". lookup() wraps its result so
// that a null under "*" stays a route, answered 200 with an empty body, and is not taken for a
// missing one. A status that is absent, 0 or not a number becomes 200. echo wins over json, and
// json over body. The body limit counts string length, not bytes: 1048576 passes, one more
// destroys the socket without an answer. setEncoding keeps a character split between two chunks
// whole. Table edits need a restart.
const std::string_view kRouteRunnerText = R"JS('use strict';
const http = require('http');
const fs = require('fs');

const port = process.argv[3] ? Number(process.argv[3]) : 8000;
const BODY_LIMIT = 1048576;
const JSON_TYPE = 'application/json; charset=utf-8';
const TEXT_TYPE = 'text/plain; charset=utf-8';

// The one line the engine waits for on standard output.
function report(line) {
  try { fs.writeSync(1, line + '\n'); } catch (e) { }
}

let routes;
try {
  routes = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  if (routes === null || typeof routes !== 'object' || Array.isArray(routes)) throw new Error('not an object');
} catch (e) {
  report('error: cannot read the route table: ' + String(e && e.message));
  process.exit(1);
}

// No single request may end the server.
process.on('uncaughtException', () => { });

function has(obj, key) { return Object.prototype.hasOwnProperty.call(obj, key); }
function isSpec(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
function text(v) { return v === null || v === undefined ? '' : String(v); }

// The first of "M P", "* P" and "P" that holds a value other than null, else
// whatever "*" holds; undefined when there is no route at all.
function lookup(method, p) {
  for (const key of [method + ' ' + p, '* ' + p, p]) {
    if (has(routes, key) && routes[key] !== null) return { value: routes[key] };
  }
  return has(routes, '*') ? { value: routes['*'] } : undefined;
}

function queryObject(params) {
  const out = Object.create(null);
  for (const [k, v] of params) {
    if (!has(out, k)) out[k] = v;
    else if (Array.isArray(out[k])) out[k].push(v);
    else out[k] = [out[k], v];
  }
  return out;
}

function send(res, status, headers, body, head) {
  if (res.headersSent) return res.destroy();
  res.writeHead(status, headers);
  res.end(head ? undefined : body);
}

// Header names are one name whatever their case: a later one replaces an
// earlier one, so a route's own Content-Type replaces the default.
function setHeader(headers, name, value) {
  const low = name.toLowerCase();
  for (const k of Object.keys(headers)) if (k.toLowerCase() === low) delete headers[k];
  headers[name] = value;
}

function answer(req, res, url, p, value, body) {
  const spec = isSpec(value) ? value : { body: value };
  const status = Number(spec.status) || 200;
  const headers = {};
  setHeader(headers, 'Content-Type', TEXT_TYPE);
  const own = isSpec(spec.headers) ? spec.headers : {};
  let ownType = false;
  for (const k of Object.keys(own)) {
    setHeader(headers, k, String(own[k]));
    if (k.toLowerCase() === 'content-type') ownType = true;
  }
  let out = '';
  if (spec.echo === true || has(spec, 'json')) {
    const doc = spec.echo === true
      ? { method: req.method, path: p, query: queryObject(url.searchParams), headers: req.headers, body: body }
      : spec.json;
    out = JSON.stringify(doc);
    if (!ownType) setHeader(headers, 'Content-Type', JSON_TYPE);
  } else if (has(spec, 'body')) {
    out = text(spec.body);
  }
  try {
    send(res, status, headers, out, req.method === 'HEAD');
  } catch (e) {
    // A route whose status or header HTTP cannot carry.
    send(res, 500, { 'Content-Type': TEXT_TYPE }, 'invalid route spec', req.method === 'HEAD');
  }
}

function serve(req, res) {
  const head = req.method === 'HEAD';
  let url, p;
  try {
    url = new URL(req.url, 'http://127.0.0.1');
    p = decodeURIComponent(url.pathname);
  } catch (e) {
    return send(res, 400, { 'Content-Type': TEXT_TYPE }, 'bad request', head);
  }
  const found = lookup(req.method.toUpperCase(), p);
  if (!found) {
    const doc = JSON.stringify({ error: 'not found', method: req.method, path: p });
    return send(res, 404, { 'Content-Type': JSON_TYPE }, doc, head);
  }
  let body = '';
  let over = false;
  req.setEncoding('utf8');
  req.on('data', (chunk) => {
    if (over) return;
    body += chunk;
    if (body.length > BODY_LIMIT) {
      over = true;
      body = '';
      req.socket.destroy();
    }
  });
  req.on('end', () => {
    if (over) return;
    try {
      answer(req, res, url, p, found.value, body);
    } catch (e) {
      send(res, 500, { 'Content-Type': TEXT_TYPE }, 'invalid route spec', head);
    }
  });
  req.on('error', () => { });
}

const server = http.createServer((req, res) => {
  res.on('error', () => { });
  try {
    serve(req, res);
  } catch (e) {
    send(res, 500, { 'Content-Type': TEXT_TYPE }, 'invalid route spec', req.method === 'HEAD');
  }
});
// Before it listens, a server error means the port cannot be had; later
// ones (a failed accept) are no reason to stop.
let listening = false;
server.on('error', (e) => {
  if (listening) return;
  report('error: ' + (e && e.code === 'EADDRINUSE' ? 'address already in use' : String(e && e.message)));
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  listening = true;
  report('listening');
});
)JS";

}  // namespace ZevoStd
