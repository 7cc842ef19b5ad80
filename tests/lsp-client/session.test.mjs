// An editor session against `ZevoFinal --lsp`, spoken by an independent
// implementation of the protocol: every message it reads must parse and
// every answer must match a request it sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import rpc from 'vscode-languageserver-protocol/node.js';

const {
  createProtocolConnection, StreamMessageReader, StreamMessageWriter,
  InitializeRequest, InitializedNotification, DidOpenTextDocumentNotification,
  DidChangeTextDocumentNotification, PublishDiagnosticsNotification, CompletionRequest,
  DocumentFormattingRequest, ShutdownRequest, ExitNotification, HoverRequest, SignatureHelpRequest,
  DocumentSymbolRequest, WorkspaceSymbolRequest, SemanticTokensRequest, DefinitionRequest,
  ReferencesRequest, RenameRequest, CodeActionRequest, CancellationTokenSource,
} = rpc;

const engine = process.env.ZEVO_ENGINE;

function startServer() {
  const child = spawn(engine, ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  // The server may be gone before the exit notification is written.
  child.stdin.on('error', () => {});
  const problems = [];
  const logger = {
    error: (m) => problems.push(`error: ${m}`),
    warn: (m) => problems.push(`warn: ${m}`),
    info: () => {},
    log: () => {},
  };
  const reader = new StreamMessageReader(child.stdout);
  reader.onError((e) => problems.push(`unreadable message: ${e}`));
  const connection = createProtocolConnection(reader, new StreamMessageWriter(child.stdin), logger);
  connection.onError(([e]) => problems.push(`connection: ${e}`));
  connection.onUnhandledNotification((n) => problems.push(`unexpected notification ${n.method}`));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, connection, problems, exited };
}

// Resolves with the next diagnostics published for uri.
function nextDiagnostics(connection, pending) {
  return new Promise((resolve) => pending.push(resolve));
}

// Each request gets its own time limit, so a server that never answers
// fails the check that asked instead of the whole session.
function ask(connection, type, params, token) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${type.method} got no answer within 5 s`)), 5000);
  });
  return Promise.race([connection.sendRequest(type, params, token), limit]).finally(() => clearTimeout(timer));
}

function range(line, start, end) {
  return { start: { line, character: start }, end: { line, character: end } };
}

test('a whole editing session', { timeout: 30000 }, async () => {
  assert.ok(engine, 'ZEVO_ENGINE names the engine binary');
  const { child, connection, problems, exited } = startServer();
  try {
    await session(connection, problems, exited);
  } finally {
    // A failed check must not leave the server waiting for input.
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
});

async function session(connection, problems, exited) {
  const published = [];
  connection.onNotification(PublishDiagnosticsNotification.type, (params) => {
    const waiter = published.shift();
    assert.ok(waiter, `diagnostics nobody waited for: ${JSON.stringify(params)}`);
    waiter(params);
  });
  connection.listen();

  const init = await connection.sendRequest(InitializeRequest.type, {
    processId: process.pid, rootUri: null, capabilities: {}, workspaceFolders: null,
  });
  assert.equal(init.capabilities.textDocumentSync.change, 2);
  assert.deepEqual(init.capabilities.completionProvider.triggerCharacters, ['.', '(']);
  connection.sendNotification(InitializedNotification.type, {});

  const uri = 'file:///work/hello.zevo';
  let diagnostics = nextDiagnostics(connection, published);
  connection.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: {
      uri, languageId: 'zevo', version: 1,
      text: 'greeting is "안녕하세요"\nif greeting then\nprint(greeting)\n',
    },
  });
  let d = await diagnostics;
  assert.equal(d.uri, uri);
  assert.equal(d.diagnostics[0].message, 'unclosed block: expected end');
  assert.deepEqual(d.diagnostics[0].range, { start: { line: 2, character: 0 }, end: { line: 2, character: 1 } });
  assert.equal(d.diagnostics[1].source, 'zevo-parser');

  // Character 18 of line 0 counts UTF-16 units: just before the closing quote.
  diagnostics = nextDiagnostics(connection, published);
  connection.sendNotification(DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [
      { range: { start: { line: 0, character: 18 }, end: { line: 0, character: 18 } }, text: '!' },
      { range: { start: { line: 3, character: 0 }, end: { line: 3, character: 0 } }, text: 'end\n' },
    ],
  });
  d = await diagnostics;
  assert.deepEqual(d.diagnostics, []);

  const completion = await connection.sendRequest(CompletionRequest.type, {
    textDocument: { uri }, position: { line: 2, character: 6 },
  });
  assert.equal(completion.isIncomplete, false);
  const labels = completion.items.map((i) => i.label);
  assert.deepEqual(labels.slice(0, 3), ['is', 'if', 'while']);
  assert.ok(labels.includes('greeting'), 'the document constant is offered');

  const hover = await connection.sendRequest(HoverRequest.type, {
    textDocument: { uri }, position: { line: 2, character: 1 },
  });
  assert.equal(hover.contents.kind, 'markdown');
  assert.match(hover.contents.value, /^```zevo\nprint\(/);
  assert.match(hover.contents.value, /Writes values with a newline\.$/);

  const help = await connection.sendRequest(SignatureHelpRequest.type, {
    textDocument: { uri }, position: { line: 2, character: 6 },
  });
  assert.match(help.signatures[0].label, /^print\(/);
  assert.equal(help.activeSignature, 0);
  assert.equal(help.activeParameter, 0);

  // Line 0 is 20 UTF-16 units long; its Korean text is 15 bytes.
  const symbols = await connection.sendRequest(DocumentSymbolRequest.type, { textDocument: { uri } });
  assert.deepEqual(symbols, [{
    name: 'greeting', kind: 14,
    range: { start: { line: 0, character: 0 }, end: { line: 0, character: 20 } },
    selectionRange: { start: { line: 0, character: 0 }, end: { line: 0, character: 8 } },
  }]);
  const found = await connection.sendRequest(WorkspaceSymbolRequest.type, { query: 'GREET' });
  assert.deepEqual(found.map((s) => [s.name, s.location.uri, s.containerName]), [['greeting', uri, uri]]);

  const tokens = await connection.sendRequest(SemanticTokensRequest.type, { textDocument: { uri } });
  assert.ok(tokens.data.length > 0 && tokens.data.length % 5 === 0, `token data: ${tokens.data}`);
  // greeting (variable), is (keyword), the string: 8 UTF-16 units long, not 18 bytes.
  assert.deepEqual(tokens.data.slice(0, 15), [0, 0, 8, 5, 0, 0, 9, 2, 0, 0, 0, 3, 8, 7, 0]);

  const edits = await connection.sendRequest(DocumentFormattingRequest.type, {
    textDocument: { uri }, options: { tabSize: 2, insertSpaces: true },
  });
  assert.deepEqual(edits, [{
    range: { start: { line: 0, character: 0 }, end: { line: 4, character: 0 } },
    newText: 'greeting is "안녕하세요!"\nif greeting then\n  print(greeting)\nend\n',
  }]);

  // A second document, for navigation across documents.
  const lib = 'file:///work/lib.zevo';
  diagnostics = nextDiagnostics(connection, published);
  connection.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: {
      uri: lib, languageId: 'zevo', version: 1,
      text: 'func total(x) do\n  return x + greeting\nend\nr is http_post(url, body)\n',
    },
  });
  d = await diagnostics;
  assert.equal(d.uri, lib);

  // A cancelled request must not disturb the answers after it.
  const source = new CancellationTokenSource();
  const cancelled = ask(connection, ReferencesRequest.type, {
    textDocument: { uri }, position: { line: 0, character: 3 }, context: { includeDeclaration: true },
  }, source.token);
  source.cancel();
  await cancelled.catch(() => {});

  const definition = await ask(connection, DefinitionRequest.type, {
    textDocument: { uri: lib }, position: { line: 1, character: 15 },
  });
  assert.deepEqual(definition, { uri, range: range(0, 0, 8) });
  assert.equal(await ask(connection, DefinitionRequest.type, {
    textDocument: { uri }, position: { line: 2, character: 2 },
  }), null);

  const references = await ask(connection, ReferencesRequest.type, {
    textDocument: { uri: lib }, position: { line: 1, character: 13 }, context: { includeDeclaration: false },
  });
  assert.deepEqual(references, [
    { uri, range: range(0, 0, 8) }, { uri, range: range(1, 3, 11) }, { uri, range: range(2, 6, 14) },
    { uri: lib, range: range(1, 13, 21) },
  ]);

  const rename = await ask(connection, RenameRequest.type, {
    textDocument: { uri }, position: { line: 1, character: 5 }, newName: 'salutation',
  });
  assert.deepEqual(rename, {
    changes: {
      [uri]: [range(0, 0, 8), range(1, 3, 11), range(2, 6, 14)].map((r) => ({ range: r, newText: 'salutation' })),
      [lib]: [{ range: range(1, 13, 21), newText: 'salutation' }],
    },
  });
  assert.equal(await ask(connection, RenameRequest.type, {
    textDocument: { uri }, position: { line: 1, character: 5 }, newName: 'x-y',
  }), null);

  const actions = await ask(connection, CodeActionRequest.type, {
    textDocument: { uri: lib }, range: range(0, 0, 0), context: { diagnostics: [] },
  });
  assert.deepEqual(actions, [{
    title: 'Convert http_post to http_request', kind: 'quickfix',
    edit: { changes: { [lib]: [{ range: range(3, 5, 25), newText: 'http_request({method: "POST", url: url, body: body})' }] } },
  }]);

  assert.equal(await ask(connection, ShutdownRequest.type), null);
  const shutAt = Date.now();
  connection.sendNotification(ExitNotification.type);
  const { code, signal } = await exited;
  assert.ok(Date.now() - shutAt < 2000, 'the server exits within 2 s of shutdown');
  assert.equal(signal, null);
  assert.equal(code, 0);
  connection.dispose();
  assert.deepEqual(problems, []);
  assert.equal(published.length, 0);
}
