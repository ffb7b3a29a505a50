// Starts orvanta-cli's language server for 8085 sources and registers its
// debug adapter for the "orvanta" debug type.
import * as vscode from 'vscode';
import { LanguageClient, LanguageClientOptions, ServerOptions, TransportKind } from 'vscode-languageclient/node';

let client: LanguageClient | undefined;

function cliPath(): string {
  return vscode.workspace.getConfiguration('orvanta').get<string>('cliPath') || 'orvanta-cli';
}

class OrvantaAdapterFactory implements vscode.DebugAdapterDescriptorFactory {
  createDebugAdapterDescriptor(): vscode.ProviderResult<vscode.DebugAdapterDescriptor> {
    return new vscode.DebugAdapterExecutable(cliPath(), ['dap']);
  }
}

// F5 without a launch.json debugs the 8085 source in the active editor.
class OrvantaConfigurationProvider implements vscode.DebugConfigurationProvider {
  resolveDebugConfiguration(
    _folder: vscode.WorkspaceFolder | undefined,
    config: vscode.DebugConfiguration,
  ): vscode.ProviderResult<vscode.DebugConfiguration> {
    if (!config.type && !config.request && !config.name) {
      const editor = vscode.window.activeTextEditor;
      if (editor && editor.document.languageId === 'asm8085') {
        config.type = 'orvanta';
        config.name = 'Debug 8085 program';
        config.request = 'launch';
        config.program = '${file}';
        config.stopOnEntry = true;
      }
    }
    if (!config.program) {
      return vscode.window.showErrorMessage('Orvanta: the launch configuration names no program.').then(() => undefined);
    }
    return config;
  }
}

export function activate(context: vscode.ExtensionContext): void {
  const serverOptions: ServerOptions = {
    command: cliPath(),
    args: ['lsp'],
    transport: TransportKind.stdio,
  };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [{ scheme: 'file', language: 'asm8085' }],
  };
  client = new LanguageClient('orvanta', 'Orvanta 8085', serverOptions, clientOptions);
  client.start().catch((error: unknown) => {
    vscode.window.showErrorMessage(`Orvanta: cannot start '${cliPath()} lsp': ${String(error)}`);
  });
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('orvanta', new OrvantaAdapterFactory()),
    vscode.debug.registerDebugConfigurationProvider('orvanta', new OrvantaConfigurationProvider()),
  );
}

export function deactivate(): Thenable<void> | undefined {
  return client?.stop();
}
