// Build of the front end embedded in the program: absolute asset paths from "/",
// ES-module workers, and of Monaco's workers only the editor's own (src/console/monacoSetup.ts).
/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// Monaco's language services name a worker of their own as a fallback for when
// MonacoEnvironment.getWorker is missing. The page always sets getWorker, so the
// fallback is dead code; dropping it keeps the four service workers (over 9 MB)
// out of the build.
function dropMonacoServiceWorkers(): Plugin {
  const workerManager = /monaco-editor\/esm\/vs\/languages\/features\/[a-z]+\/workerManager\.js$/;
  const fallback = /createWorker: \(\) => new Worker\(new URL\('[a-z]+\.worker\.js', import\.meta\.url\), \{ type: "module" \}\),/;
  return {
    name: 'quor-drop-monaco-service-workers',
    enforce: 'pre',
    transform(code, id) {
      if (!workerManager.test(id.replace(/\\/g, '/'))) return null;
      if (!fallback.test(code)) this.error(`worker fallback not found in ${id}`);
      return { code: code.replace(fallback, ''), map: null };
    },
  };
}

// The theme's style sheet opens with an @import of a public web-font service.
// Nothing is fetched at run time: the page uses the system fonts instead.
function dropRemoteFontImport(): Plugin {
  const remoteImport = /@import url\(https:\/\/fonts\.googleapis\.com\/[^)]*\);?/g;
  return {
    name: 'quor-drop-remote-font-import',
    enforce: 'pre',
    transform(code, id) {
      if (!id.replace(/\\/g, '/').includes('/bootswatch/dist/lux/')) return null;
      if (!remoteImport.test(code)) this.error(`font @import not found in ${id}`);
      return { code: code.replace(remoteImport, ''), map: null };
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), dropMonacoServiceWorkers(), dropRemoteFontImport()],
  worker: { format: 'es' },
  test: {
    include: ['src/**/*.test.ts', 'vite.config.test.ts'],
    // A run that finds no test fails: a broken pattern must not pass.
    passWithNoTests: false,
  },
  build: {
    target: 'es2022',
    chunkSizeWarningLimit: 8192,
  },
});
