// Build of the front end embedded in the program: absolute asset paths from "/",
// ES-module workers, and of Monaco's workers only the editor's own (src/monacoSetup.ts).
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

export default defineConfig({
  base: '/',
  plugins: [react(), dropMonacoServiceWorkers()],
  worker: { format: 'es' },
  build: {
    target: 'es2022',
    chunkSizeWarningLimit: 8192,
  },
});
