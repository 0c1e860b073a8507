// The page bridge's own cost: page calls timed in the page from invoke() to
// the settled answer, for each csv-quor binary named, in turns within one run
// (compare the binaries by ratio, not the absolute times).
//
//   bench/run-ui.sh bench/bridge_bench.mjs [ROUNDS] BINARY...
//
// Figures per binary, medians over ROUNDS (default 3) starts: a small call
// (invoke_init, 5 batches of 100 in a row), a 50,000-row invoke_select page (one answer of
// about 8 MB) and a 100,000-row console answer (sent in parts).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const args = process.argv.slice(2);
const ROUNDS = /^\d+$/.test(args[0] ?? '') ? Number(args.shift()) : 3;
const binaries = args;
if (binaries.length === 0) {
  console.error('usage: bench/run-ui.sh bench/bridge_bench.mjs [ROUNDS] BINARY...');
  process.exit(2);
}
process.env.QUOR_BINARY = binaries[0];
const util = await import('../tests/e2e/util.mjs');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const dir = mkdtempSync('/tmp/quor-bridge-bench-');
const file = join(dir, 'bench.csv');
const lines = [];
for (let r = 1; r <= 100_000; r++) lines.push(`${r},${r * 7 % 1000}.25,2024-01-0${1 + (r % 9)},item${r},東京${r % 47},a${r},b,c,d,e`);
writeFileSync(file, lines.join('\n'));

// ms per call, in the page; calls in a batch are timed together (the
// page's clock is coarse).
const TIMED = `
  const [cmd, callArgs, times, batch, done] = [arguments[0], arguments[1], arguments[2], arguments[3], arguments[arguments.length - 1]];
  (async () => {
    const out = [];
    let size = 0;
    for (let i = 0; i < times; i++) {
      const t0 = performance.now();
      for (let k = 0; k < batch; k++) {
        const v = await window.__quorShell.invoke(cmd, callArgs);
        size = Array.isArray(v) ? v.length : Array.isArray(v && v.data) ? v.data.length : 0;
      }
      out.push((performance.now() - t0) / batch);
    }
    return { out, size };
  })().then(done, (e) => done({ error: String(e) }));`;

async function measure(binary) {
  process.env.QUOR_BINARY = binary;
  const { driver, session } = await util.startApp([file]);
  try {
    await session.setTimeouts({ script: 300_000, pageLoad: 30_000, implicit: 0 });
    const table = await session.waitFor(`const t = document.querySelector('.sheet-tab-nav .nav-link');
      return t && !t.querySelector('.spinner') ? t.dataset.table : null;`, [], 120_000);
    const columns = Array.from({ length: 10 }, (_, i) => `col_${i + 1}`);
    const run = async (cmd, callArgs, times, batch = 1) => {
      const r = await session.executeAsync(TIMED, [cmd, callArgs, times, batch]);
      if (r.error) throw new Error(`${cmd}: ${r.error}`);
      return r;
    };
    const small = await run('invoke_init', {}, 5, 100);
    const page = await run('invoke_select', { table, columns, offset: 0, limit: 50_000, order: {}, filters: [] }, 5);
    const query = await run('invoke_query_console', { query: `SELECT * FROM "${table}"` }, 3);
    if (page.size !== 50_000 || query.size !== 100_000) throw new Error(`sizes ${page.size} ${query.size}`);
    return { small: median(small.out), page: median(page.out), console: median(query.out) };
  } finally {
    await util.stopApp({ driver, session });
  }
}

const results = new Map(binaries.map((b) => [b, []]));
for (let round = 0; round < ROUNDS; round++) {
  for (const b of binaries) results.get(b).push(await measure(b));
}
const base = binaries[0];
const med = (b, key) => median(results.get(b).map((r) => r[key]));
for (const b of binaries) {
  const cells = ['small', 'page', 'console'].map((k) =>
    `${k} ${med(b, k).toFixed(k === 'small' ? 2 : 0)} ms (x${(med(b, k) / med(base, k)).toFixed(2)})`);
  console.log(`${b}: ${cells.join(', ')}`);
}
rmSync(dir, { recursive: true, force: true });
