// orvanta-cli lsp driven by the language client's own protocol library.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('child_process');
const rpc = require('vscode-jsonrpc/node');
const lsp = require('vscode-languageserver-protocol');
const { cli, withDeadline, rawServer, alive } = require('./support');

const uri = 'file:///tmp/orvanta-lsp-test/program.85';
const source = [
  'COUNT   EQU 5', // 0
  '        ORG 2000H', // 1
  'start:  mvi b, COUNT', // 2
  '        mov a, q', // 3: q is no register
  'loop:   dcr b', // 4
  '        jnz loop', // 5
  '        hlt', // 6
].join('\n');

function startServer() {
  const child = spawn(cli, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin),
  );
  const diagnostics = [];
  let onDiagnostics = () => {};
  connection.onNotification(lsp.PublishDiagnosticsNotification.type, (params) => {
    diagnostics.push(params);
    onDiagnostics();
  });
  connection.listen();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const nextDiagnostics = (count) =>
    withDeadline(
      new Promise((resolve) => {
        const check = () => diagnostics.length >= count && resolve(diagnostics[count - 1]);
        onDiagnostics = check;
        check();
      }),
      10000,
      'diagnostics',
    );
  return { child, connection, exited, nextDiagnostics };
}

test('the language server answers a client as an editor uses it', async () => {
  const { connection, exited, nextDiagnostics } = startServer();
  const init = await connection.sendRequest(lsp.InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    capabilities: {},
  });
  assert.ok(init.capabilities.hoverProvider);
  assert.ok(init.capabilities.definitionProvider);
  assert.ok(init.capabilities.completionProvider);
  connection.sendNotification(lsp.InitializedNotification.type, {});
  const doc = { uri };

  // The assembler's error, at its line and column, over the word there.
  connection.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'asm8085', version: 1, text: source },
  });
  const first = await nextDiagnostics(1);
  assert.strictEqual(first.uri, uri);
  assert.strictEqual(first.diagnostics.length, 1);
  assert.deepStrictEqual(first.diagnostics[0].range, {
    start: { line: 3, character: 15 },
    end: { line: 3, character: 16 },
  });
  assert.strictEqual(first.diagnostics[0].message, 'Illegal register specified');
  assert.strictEqual(first.diagnostics[0].severity, lsp.DiagnosticSeverity.Error);

  // Corrected, the error goes.
  connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [{ text: source.replace('mov a, q', 'mov a, b') }],
  });
  const second = await nextDiagnostics(2);
  assert.deepStrictEqual(second.diagnostics, []);

  // Hover: the mnemonic's one-line help, a symbol's value in hex and decimal.
  const mnemonic = await connection.sendRequest(lsp.HoverRequest.type, {
    textDocument: doc,
    position: { line: 2, character: 9 },
  });
  assert.strictEqual(mnemonic.contents.value, '  MVI R/M, <8 bit data>  :  Move immediate 8-bit to the reg.');
  const constant = await connection.sendRequest(lsp.HoverRequest.type, {
    textDocument: doc,
    position: { line: 2, character: 17 },
  });
  assert.strictEqual(constant.contents.value, 'constant COUNT = 5H (5)');
  const label = await connection.sendRequest(lsp.HoverRequest.type, {
    textDocument: doc,
    position: { line: 5, character: 13 },
  });
  assert.strictEqual(label.contents.value, 'label loop = 2003H (8195)');

  // Definition and references of a label.
  const definition = await connection.sendRequest(lsp.DefinitionRequest.type, {
    textDocument: doc,
    position: { line: 5, character: 12 },
  });
  assert.deepStrictEqual(definition.range, { start: { line: 4, character: 0 }, end: { line: 4, character: 4 } });
  const references = await connection.sendRequest(lsp.ReferencesRequest.type, {
    textDocument: doc,
    position: { line: 4, character: 1 },
    context: { includeDeclaration: true },
  });
  assert.deepStrictEqual(
    references.map((r) => [r.range.start.line, r.range.start.character]),
    [
      [4, 0],
      [5, 12],
    ],
  );

  // Document symbols: the constant and both labels.
  const symbols = await connection.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: doc });
  assert.deepStrictEqual(
    symbols.map((s) => [s.name, s.kind]),
    [
      ['COUNT', lsp.SymbolKind.Constant],
      ['start', lsp.SymbolKind.Function],
      ['loop', lsp.SymbolKind.Function],
    ],
  );

  // Completion: mnemonics where a statement starts, registers after one
  // that takes a register, the document's symbols in an operand.
  const labels = async (line, character) =>
    (await connection.sendRequest(lsp.CompletionRequest.type, { textDocument: doc, position: { line, character } })).map(
      (i) => i.label,
    );
  connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 3 },
    contentChanges: [{ text: source.replace('mov a, q', 'mov ') + '\n        jmp \n        mv' }],
  });
  await nextDiagnostics(3);
  const atStart = await labels(8, 10);
  assert.ok(atStart.includes('mvi') && atStart.includes('.org') && atStart.includes('hlt'));
  assert.deepStrictEqual(await labels(3, 12), ['a', 'b', 'c', 'd', 'e', 'h', 'l', 'm']);
  assert.deepStrictEqual(await labels(7, 12), ['COUNT', 'start', 'loop']);

  await connection.sendRequest(lsp.ShutdownRequest.type);
  connection.sendNotification(lsp.ExitNotification.type);
  assert.strictEqual(await withDeadline(exited, 10000, 'exit after shutdown'), 0);
  connection.dispose();
});

test('a malformed message gets an error response and the server goes on', async () => {
  const server = rawServer('lsp');
  server.writeRaw('Content-Length: 7\r\n\r\n{"id":1');
  const parseError = await server.next((m) => m.error && m.error.code === -32700, 'parse error');
  assert.strictEqual(parseError.id, null);
  server.writeRaw('X-Junk: 1\r\n\r\n');
  await server.next((m) => m.error && m.error.code === -32600, 'header without a length');
  server.send({ jsonrpc: '2.0', id: 2, method: 'textDocument/hover', params: {} });
  await server.next((m) => m.id === 2 && m.error && m.error.code === -32002, 'not initialized');
  server.send({ jsonrpc: '2.0', id: 3, method: 'initialize', params: { capabilities: {} } });
  await server.next((m) => m.id === 3 && m.result, 'initialize after the junk');
  server.send({ jsonrpc: '2.0', id: 4, method: 'textDocument/hover', params: { textDocument: 42 } });
  await server.next((m) => m.id === 4 && m.error && m.error.code === -32602, 'invalid params');
  server.child.stdin.end();
  const end = await withDeadline(server.exited, 10000, 'exit at the end of input');
  assert.deepStrictEqual(end, { code: 1, signal: null }); // no shutdown came first
});

test('the server ends when its client disappears', async () => {
  const server = rawServer('lsp');
  server.send({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { capabilities: {} } });
  await server.next((m) => m.id === 1, 'initialize');
  // The client goes away without a word: both pipes close.
  server.child.stdout.destroy();
  server.child.stdin.destroy();
  const end = await withDeadline(server.exited, 10000, 'exit without a client');
  assert.strictEqual(end.signal, null);
  assert.ok(!alive(server.child.pid));
});
