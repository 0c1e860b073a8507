// The SQL console on a big answer: `SELECT *` of an imported sheet, from the
// Ctrl+Enter typed into the console's editor to the result grid drawn, next
// to the engine's own time for the same statement through quor-engine (the
// request written to the answer line read), measured in the same run.
//
//   cmake --build build && bench/run-ui.sh bench/console_bench.mjs [ROWS] [RUNS]
//
// ROWS (default 100,000) rows of 10 columns from the seeded generator
// (build/bench/gen-csv); RUNS (default 5) timed runs of each side after one
// warm-up, reported as medians. Uses the end-to-end tests' driver and helpers
// (tests/e2e/util.mjs); needs the display bench/run-ui.sh sets up.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = process.env.QUOR_BUILD ?? join(root, 'build');
process.env.QUOR_BINARY ??= join(build, 'src/main/csv-quor');
const { sleep, startApp, stopApp, xdotool } = await import('../tests/e2e/util.mjs');

const ROWS = Number(process.argv[2] ?? 100_000);
const RUNS = Number(process.argv[3] ?? 5);
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${ms.toFixed(0)} ms`;

// quor-engine: one JSON request a line in, one answer or event a line out.
function engineHost() {
  const proc = spawn(join(build, 'tools/quor_engine/quor-engine'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = [];
  createInterface({ input: proc.stdout, crlfDelay: Infinity }).on('line', (line) => {
    const at = performance.now();
    const i = waiting.findIndex((w) => w.match(line));
    if (i >= 0) waiting.splice(i, 1)[0].resolve({ line, at });
  });
  const next = (match) => new Promise((resolve) => waiting.push({ match, resolve }));
  let id = 0;
  return {
    async call(cmd, args) {
      const tag = `{"id":${++id},`;
      const answer = next((line) => line.startsWith(tag));
      const sent = performance.now();
      proc.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
      const { line, at } = await answer;
      return { ms: at - sent, bytes: line.length, reply: JSON.parse(line) };
    },
    event: (name) => next((line) => line.startsWith(`{"event":"${name}"`)),
    close() {
      proc.stdin.end();
      return new Promise((r) => proc.once('exit', r));
    },
  };
}

async function engineTimes(file) {
  const engine = engineHost();
  const opened = engine.event('emit-open');
  const table = (await engine.call('invoke_open', { file })).reply.ok;
  await opened;
  const query = `SELECT * FROM "${table}"`;
  const times = [];
  let shape;
  for (let run = 0; run <= RUNS; run++) {
    const { ms, bytes, reply } = await engine.call('invoke_query_console', { query });
    if (run > 0) times.push(ms);
    shape = { rows: reply.ok.length, cols: reply.ok[0].length, bytes };
  }
  await engine.close();
  return { times, shape };
}

// The page's part: a capture listener notes the Ctrl+Enter, an observer notes
// the new result grid's first cells, and the time is taken after the frame
// that draws them.
const INSTRUMENT = `
  const b = (window.__bench = { t0: 0, t1: 0 });
  const onKey = (e) => { if (e.ctrlKey && e.code === 'Enter' && !b.t0) b.t0 = performance.now(); };
  window.addEventListener('keydown', onKey, true);
  const observer = new MutationObserver(() => {
    if (b.t1 || !b.t0) return;
    if (!document.querySelector('.tab-pane.active .query-result-grid .ht_master tbody td')) return;
    b.t1 = -1;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => {
      b.t1 = performance.now();
      b.badge = document.querySelector('.shadow-sm .badge').textContent;
      window.removeEventListener('keydown', onKey, true);
    }, 0));
  });
  observer.observe(document.body, { childList: true, subtree: true });`;

async function pageTimes(file) {
  const app = await startApp([file]);
  const { session } = app;
  try {
    const main = await session.windowHandle();
    const view = 'const v = window.__quorSheetView; const g = v && v.grid();';
    const table = await session.waitFor(`${view} return g ? v.page().table : null;`, [], 60_000);
    for (let deadline = Date.now() + 120_000; Date.now() < deadline; await sleep(200)) {
      const info = await session.invoke('invoke_info', { table });
      if (info.ok && info.value.total === ROWS) break;
    }
    const click = async (using, value) => {
      const found = await session.cmd('POST', '/element', { using, value });
      await session.cmd('POST', `/element/${found[ELEMENT]}/click`, {});
    };
    await click('css selector', '[data-tooltip="tooltip-sql-exec"]');
    let handle;
    while (!handle) {
      handle = (await session.windowHandles()).find((h) => h !== main);
      if (!handle) await sleep(100);
    }
    await session.switchToWindow(handle);
    await session.waitFor(`return !!document.querySelector('.monaco-editor textarea')`);
    const window = (await xdotool('search', '--sync', '--onlyvisible', '--name', 'SQL Editor$')).split('\n')[0];
    await xdotool('windowactivate', '--sync', window);

    const query = `SELECT * FROM ${table}`;
    await session.execute(`document.querySelector('.monaco-editor textarea').focus()`);
    await xdotool('type', '--delay', '15', query);
    await session.waitFor(
      `return document.querySelector('.monaco-editor .view-lines').textContent.replace(/\\u00a0/g, ' ') === arguments[0]`,
      [query],
    );

    const times = [];
    const badges = [];
    for (let run = 0; run <= RUNS; run++) {
      await session.execute(INSTRUMENT);
      await session.execute(`document.querySelector('.monaco-editor textarea').focus()`);
      await xdotool('key', '--clearmodifiers', 'ctrl+Return');
      const b = await session.waitFor(`const b = window.__bench; return b.t1 > 0 ? b : null;`, [], 120_000);
      if (run > 0) {
        times.push(b.t1 - b.t0);
        badges.push(Number.parseInt(b.badge, 10));
      }
      // Back to the editor with the results dropped, as a user would.
      await click('xpath', `//button[contains(., 'オプション')]`);
      await click('xpath', `//a[contains(., '結果をクリア')]`);
      await session.waitFor(`return !!document.querySelector('.monaco-editor textarea')`);
      await sleep(300);
    }
    return { times, badges };
  } finally {
    await stopApp(app);
  }
}

const dir = mkdtempSync('/tmp/quor-console-bench-');
try {
  const file = join(dir, 'bench.csv');
  execFileSync(join(build, 'bench/gen-csv'), [String(ROWS), file]);
  const engine = await engineTimes(file);
  const page = await pageTimes(file);
  const e = median(engine.times);
  const p = median(page.times);
  const goal = 1.5 * e + 300;
  console.log(`SELECT * of ${engine.shape.rows} rows x ${engine.shape.cols} columns (a ${ROWS} x 10 sheet), ` +
    `answer ${(engine.shape.bytes / 1e6).toFixed(1)} MB of JSON; medians of ${RUNS} runs`);
  console.log(`  quor-engine, request to answer line:        ${fmt(e)}   (${engine.times.map(fmt).join(', ')})`);
  console.log(`  console, Ctrl+Enter to result grid drawn:   ${fmt(p)}   (${page.times.map(fmt).join(', ')})`);
  console.log(`    of which the call (the page's ms badge):  ${fmt(median(page.badges))}`);
  console.log(`  ratio ${(p / e).toFixed(2)}x; goal 1.5 x engine + 300 ms = ${fmt(goal)}: ${p <= goal ? 'met' : 'NOT met'}`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
