// The Monaco editor as the page uses it: the full editor API with every language
// registered (each language module loads on first use) and only the editor's own
// worker; the language services fall back to it.
import * as monaco from 'monaco-editor';
import EditorWorker from 'monaco-editor/editor/editor.worker?worker';
// Code shared by the language-service modules, kept in the main script so that
// every on-demand module is one language's own.
import 'monaco-editor/internal/common/workers';
import 'monaco-editor/languages/features/common/lspLanguageFeatures';

self.MonacoEnvironment = {
  getWorker: (_workerId: string, label: string) => new EditorWorker({ name: label }),
};

export default monaco;
