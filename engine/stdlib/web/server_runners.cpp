#include "stdlib/web/server_runners.h"

namespace ZevoStd {

const std::string_view kStaticRunnerText = R"JS('use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const root = path.resolve(process.argv[2] || '.');
const port = process.argv[3] ? Number(process.argv[3]) : 8000;
let realRoot = root;
try { realRoot = fs.realpathSync(root); } catch (e) { }

function inside(base, p) {
  if (p === base) return true;
  return p.startsWith(base.endsWith(path.sep) ? base : base + path.sep);
}

function plain(res, status, text, head) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(head ? undefined : text);
}

const server = http.createServer((req, res) => {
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
  let file = path.resolve(root, rel);
  if (!inside(root, file)) return plain(res, 403, 'forbidden', head);
  fs.stat(file, (err, st) => {
    if (err) return plain(res, 404, 'not found', head);
    if (st.isDirectory()) file = path.join(file, 'index.html');
    // The lexical test above cannot see symbolic links: the file's real
    // path must lie inside the real root as well.
    fs.realpath(file, (err2, real) => {
      if (err2) return plain(res, 404, 'not found', head);
      if (!inside(realRoot, real)) return plain(res, 403, 'forbidden', head);
      fs.readFile(real, (err3, data) => {
        if (err3) return plain(res, 404, 'not found', head);
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': data.length });
        res.end(head ? undefined : data);
      });
    });
  });
});
server.on('error', () => process.exit(1));
server.listen(port, '127.0.0.1');
)JS";

const std::string_view kRouteRunnerText = R"JS('use strict';
const http = require('http');
const fs = require('fs');

const routes = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const port = process.argv[3] ? Number(process.argv[3]) : 8000;
const BODY_LIMIT = 1048576;
const JSON_TYPE = 'application/json; charset=utf-8';
const TEXT_TYPE = 'text/plain; charset=utf-8';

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
  res.writeHead(status, headers);
  res.end(head ? undefined : body);
}

function answer(req, res, url, p, value, body) {
  const spec = isSpec(value) ? value : { body: value };
  const status = Number(spec.status) || 200;
  const headers = { 'Content-Type': TEXT_TYPE };
  const own = isSpec(spec.headers) ? spec.headers : {};
  for (const k of Object.keys(own)) headers[k] = String(own[k]);
  let out = '';
  if (spec.echo === true || has(spec, 'json')) {
    const doc = spec.echo === true
      ? { method: req.method, path: p, query: queryObject(url.searchParams), headers: req.headers, body: body }
      : spec.json;
    out = JSON.stringify(doc);
    if (!has(own, 'Content-Type')) headers['Content-Type'] = JSON_TYPE;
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

const server = http.createServer((req, res) => {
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
  req.on('end', () => { if (!over) answer(req, res, url, p, found.value, body); });
  req.on('error', () => { });
});
server.on('error', () => process.exit(1));
server.listen(port, '127.0.0.1');
)JS";

}  // namespace ZevoStd
