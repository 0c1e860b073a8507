// Build of the front end embedded in the program: absolute asset paths from "/",
// ES-module workers, and of Monaco's workers only the editor's own (src/console/monacoSetup.ts).
/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';

// The program's version, written once: project(VERSION) of the top CMakeLists.txt.
function projectVersion(): string {
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const found = /^project\(\w+ VERSION (\d+\.\d+\.\d+)\b/m.exec(cmake);
  if (!found) throw new Error('no project(... VERSION x.y.z) in CMakeLists.txt');
  return found[1];
}

// %QUOR_VERSION% in index.html becomes the version at build time.
function versionInPage(version: string): Plugin {
  return {
    name: 'quor-version-in-page',
    transformIndexHtml: (html) => html.replaceAll('%QUOR_VERSION%', version),
  };
}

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
// Nothing is fetched at run time: the page uses the system's fonts instead,
// the system's UI font first (on Windows "Segoe UI" with its Japanese UI
// font). The theme's list names the fonts of several systems; WebKitGTK asks
// fontconfig about every family that the machine lacks again for each size
// and weight, which took a large part of the first layout.
function systemFonts(): Plugin {
  const remoteImport = /@import url\(https:\/\/fonts\.googleapis\.com\/[^)]*\);?/g;
  const sansSerif = /--bs-font-sans-serif:[^;}]*/;
  return {
    name: 'quor-use-system-fonts',
    enforce: 'pre',
    transform(code, id) {
      if (!id.replace(/\\/g, '/').includes('/bootswatch/dist/lux/')) return null;
      if (!remoteImport.test(code)) this.error(`font @import not found in ${id}`);
      if (!sansSerif.test(code)) this.error(`--bs-font-sans-serif not found in ${id}`);
      const out = code.replace(remoteImport, '').replace(sansSerif, '--bs-font-sans-serif:system-ui,sans-serif');
      return { code: out, map: null };
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), dropMonacoServiceWorkers(), systemFonts(), versionInPage(projectVersion())],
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
