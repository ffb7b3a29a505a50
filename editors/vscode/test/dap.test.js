// orvanta-cli dap driven by the debug adapter test client VS Code's own
// adapters are tested with.
const test = require('node:test');
const assert = require('node:assert');
const { DebugClient } = require('@vscode/debugadapter-testsupport');
const { cli, fixture, withDeadline, rawServer, alive } = require('./support');

const steps = fixture('steps.85');

async function variables(dc, scopeName) {
  const frames = await dc.stackTraceRequest({ threadId: 1 });
  const scopes = await dc.scopesRequest({ frameId: frames.body.stackFrames[0].id });
  const scope = scopes.body.scopes.find((s) => s.name === scopeName);
  const vars = await dc.variablesRequest({ variablesReference: scope.variablesReference });
  return Object.fromEntries(vars.body.variables.map((v) => [v.name, v.value]));
}

async function stepAndCheck(dc, request, line) {
  await Promise.all([request({ threadId: 1 }), dc.assertStoppedLocation('step', { path: steps, line })]);
}

test('a debug session: breakpoint, stepping, variables, memory, the keypad, the end', async (t) => {
  const dc = new DebugClient(cli, 'dap', 'orvanta');
  dc.defaultTimeout = 10000;
  await dc.start();
  t.after(() => dc.stop());
  const output = [];
  dc.on('output', (e) => output.push(e.body));

  // Line 6 has no code: the breakpoint moves to line 7. The keypad call
  // before it takes its answer from the launch configuration.
  await dc.hitBreakpoint(
    { program: steps, keys: [7], noDelay: true },
    { path: steps, line: 6 },
    { path: steps, line: 7 },
    { path: steps, line: 7, verified: true },
  );
  assert.ok(output.some((o) => /^Keypad: .* 7\n$/.test(o.output)));
  let regs = await variables(dc, 'Registers');
  assert.strictEqual(regs.A, '07H (7)');
  assert.strictEqual(regs.PC, '2005H (8197)');

  await stepAndCheck(dc, (a) => dc.nextRequest(a), 8); // mov b, a
  await stepAndCheck(dc, (a) => dc.stepInRequest(a), 16); // into double
  await stepAndCheck(dc, (a) => dc.nextRequest(a), 17);
  await stepAndCheck(dc, (a) => dc.stepOutRequest(a), 9); // back after the call
  await stepAndCheck(dc, (a) => dc.nextRequest(a), 10); // over the second call
  regs = await variables(dc, 'Registers');
  assert.strictEqual(regs.B, '1CH (28)');
  assert.ok(Number(regs['T-states']) > 0);
  const flags = await variables(dc, 'Flags');
  assert.deepStrictEqual(Object.keys(flags), ['S', 'Z', 'AC', 'P', 'CY', 'F']);

  // A breakpoint at the HLT; memory and symbols there.
  const set = await dc.setBreakpointsRequest({ source: { path: steps }, breakpoints: [{ line: 15 }] });
  assert.strictEqual(set.body.breakpoints[0].verified, true);
  await Promise.all([
    dc.continueRequest({ threadId: 1 }),
    dc.assertStoppedLocation('breakpoint', { path: steps, line: 15 }),
  ]);
  const symbols = await variables(dc, 'Symbols');
  assert.strictEqual(symbols.result, '1CH (28) at 201CH');
  const memory = await dc.customRequest('readMemory', { memoryReference: '0x201C', count: 2 });
  assert.deepStrictEqual([...Buffer.from(memory.body.data, 'base64')], [0x1c, 0x00]);
  const evaluated = await dc.evaluateRequest({ expression: 'result' });
  assert.strictEqual(evaluated.body.result, 'result = 201CH (8220); memory at 201CH: 1CH (28)');
  assert.strictEqual((await dc.evaluateRequest({ expression: 'hl' })).body.result, '0000H (0)');
  assert.strictEqual((await dc.evaluateRequest({ expression: 'Z' })).body.result, '0');
  await assert.rejects(dc.evaluateRequest({ expression: 'nosuch' }), /is no register, flag, symbol or address/);
  await dc.customRequest('writeMemory', { memoryReference: '0x201D', data: Buffer.from([0x5a]).toString('base64') });
  const after = await dc.customRequest('readMemory', { memoryReference: '0x201C', count: 2 });
  assert.deepStrictEqual([...Buffer.from(after.body.data, 'base64')], [0x1c, 0x5a]);
  const code = await dc.customRequest('disassemble', { memoryReference: '0x2017', instructionCount: 2 });
  assert.deepStrictEqual(
    code.body.instructions.map((i) => [i.address, i.instruction, i.line]),
    [
      ['0x2017', 'hlt', 15],
      ['0x2018', 'mov  a,b', 16],
    ],
  );

  // To the end: the printer's text arrives, then the program ends.
  const ended = dc.waitForEvent('terminated', 10000);
  await dc.continueRequest({ threadId: 1 });
  await ended;
  assert.ok(output.some((o) => o.output === '1C' && o.data && o.data.device === 'LPT1'));
  assert.ok(output.some((o) => o.output.includes('Halt executed')));
});

test('stop on entry, then pause a program that never ends', async (t) => {
  const dc = new DebugClient(cli, 'dap', 'orvanta');
  dc.defaultTimeout = 10000;
  await dc.start();
  t.after(() => dc.stop());
  const program = fixture('forever.85');
  await Promise.all([
    dc.configurationSequence(),
    dc.launch({ program, stopOnEntry: true }),
    dc.assertStoppedLocation('entry', { path: program, line: 2 }),
  ]);
  const running = dc.waitForEvent('stopped', 10000);
  await dc.continueRequest({ threadId: 1 });
  await dc.pauseRequest({ threadId: 1 });
  assert.strictEqual((await running).body.reason, 'pause');
});

test('a source that does not assemble fails the launch with its place', async (t) => {
  const dc = new DebugClient(cli, 'dap', 'orvanta');
  dc.defaultTimeout = 10000;
  await dc.start();
  t.after(() => dc.stop());
  await dc.initializeRequest();
  await assert.rejects(dc.launchRequest({ program: fixture('broken.85') }), /broken\.85:2:16: .*Illegal register specified/);
});

test('malformed requests get error responses; a vanished client ends a running session', async () => {
  const server = rawServer('dap');
  server.writeRaw('Content-Length: 3\r\n\r\n{x}');
  await server.next((m) => m.type === 'response' && m.success === false, 'error for junk');
  server.send({ seq: 1, type: 'request', command: 'variables', arguments: { variablesReference: 1 } });
  await server.next((m) => m.request_seq === 1 && m.success === false, 'variables before launch');
  server.send({ seq: 2, type: 'request', command: 'initialize', arguments: { adapterID: 'orvanta' } });
  await server.next((m) => m.request_seq === 2 && m.success, 'initialize after the junk');
  server.send({ seq: 3, type: 'request', command: 'launch', arguments: { program: fixture('forever.85') } });
  await server.next((m) => m.event === 'initialized', 'initialized');
  server.send({ seq: 4, type: 'request', command: 'configurationDone' });
  await server.next((m) => m.request_seq === 4, 'configurationDone');
  // The program runs on; the client vanishes.
  server.child.stdin.end();
  const end = await withDeadline(server.exited, 10000, 'exit while the program runs');
  assert.deepStrictEqual(end, { code: 0, signal: null });
  assert.ok(!alive(server.child.pid));
});
