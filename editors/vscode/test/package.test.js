// The packed extension: its manifest starts orvanta-cli's two servers.
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const yauzl = require('yauzl');

function readVsix(file) {
  return new Promise((resolve, reject) => {
    yauzl.open(file, { lazyEntries: true }, (error, zip) => {
      if (error) return reject(error);
      const entries = new Map();
      zip.on('entry', (entry) => {
        zip.openReadStream(entry, (e, stream) => {
          if (e) return reject(e);
          const chunks = [];
          stream.on('data', (c) => chunks.push(c));
          stream.on('end', () => {
            entries.set(entry.fileName, Buffer.concat(chunks).toString());
            zip.readEntry();
          });
        });
      });
      zip.on('end', () => resolve(entries));
      zip.readEntry();
    });
  });
}

test('the .vsix holds the language, the grammar and both servers', async () => {
  const files = await readVsix(path.join(__dirname, '..', 'orvanta-8085.vsix'));
  const manifest = JSON.parse(files.get('extension/package.json'));
  const language = manifest.contributes.languages.find((l) => l.id === 'asm8085');
  assert.deepStrictEqual(language.extensions, ['.85', '.asm']);
  const grammar = manifest.contributes.grammars.find((g) => g.language === 'asm8085');
  const rules = JSON.parse(files.get(path.posix.join('extension', grammar.path)));
  assert.strictEqual(rules.scopeName, grammar.scopeName);
  const debuggerEntry = manifest.contributes.debuggers.find((d) => d.type === 'orvanta');
  assert.ok(debuggerEntry.configurationSnippets.some((s) => s.body.type === 'orvanta' && s.body.request === 'launch'));
  assert.strictEqual(manifest.contributes.configuration.properties['orvanta.cliPath'].default, 'orvanta-cli');

  // The compiled extension starts "orvanta-cli lsp" and "orvanta-cli dap".
  const main = files.get(path.posix.join('extension', manifest.main.replace(/^\.\//, '')));
  assert.match(main, /args: \['lsp'\]/);
  assert.match(main, /DebugAdapterExecutable\(cliPath\(\), \['dap'\]\)/);
  assert.match(main, /registerDebugAdapterDescriptorFactory\('orvanta'/);
  // Its runtime dependency is packed with it.
  assert.ok(files.has('extension/node_modules/vscode-languageclient/package.json'));
});
