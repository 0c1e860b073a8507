// Start-up of the desktop program, timed through WebKitWebDriver (run by hand):
// program start to the landing page painted, and to the first tab shown for a
// file of ROWS rows (default 1,000,000), next to the baseline of the same run:
// start to the page's root rendered with no files.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
//     node bench/main_screen_bench.mjs build/src/main/csv-quor [ROWS] [RUNS]
import { writeFileSync } from 'node:fs';
import { realpathSync } from 'node:fs';
import { Driver } from '../tests/e2e/driver.mjs';

const [binary, rowsArg = '1000000', runsArg = '3'] = process.argv.slice(2);
if (!binary) throw new Error('usage: main_screen_bench.mjs /path/to/csv-quor [ROWS] [RUNS]');
const BINARY = realpathSync(binary);
const ROWS = Number(rowsArg);
const RUNS = Number(runsArg);

// A seeded CSV of ROWS lines of 10 columns.
const file = `/tmp/csv-quor-bench-${ROWS}.csv`;
let seed = 12345;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
const lines = [];
for (let i = 1; i <= ROWS; i++) {
  lines.push(`${i},${next() % 100000},item ${next() % 977},2024-01-${String(1 + (i % 28)).padStart(2, '0')},` +
    `${(next() % 100000) / 100},x,y,z,${next() % 7},note ${i}`);
}
writeFileSync(file, lines.join('\n'));

// Milliseconds from the session request (which starts the program) until the
// script's condition holds, checked every 5 ms.
async function timeUntil(args, condition) {
  const driver = await Driver.start();
  try {
    const t0 = performance.now();
    const session = await driver.newSession(BINARY, args);
    await session.setTimeouts({ script: 60_000, pageLoad: 60_000, implicit: 0 });
    for (;;) {
      const ok = await session.execute(condition).catch(() => false);
      if (ok) break;
      await new Promise((r) => setTimeout(r, 5));
    }
    const ms = performance.now() - t0;
    await session.close().catch(() => {});
    return ms;
  } finally {
    await driver.stop();
  }
}

const ROOT = `return !!window.__quorShell && document.getElementById('root')?.childElementCount > 0`;
const LANDING = `return !!document.querySelector('.landing-page') && !document.querySelector('.loading-overlay')`;
const FIRST_TAB = `return !!document.querySelector('.sheet-tab-nav .nav-link')`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { root: [], landing: [], tab: [] };
for (let i = 0; i < RUNS; i++) {
  results.root.push(await timeUntil([], ROOT));
  results.landing.push(await timeUntil([], LANDING));
  results.tab.push(await timeUntil([file], FIRST_TAB));
}
const base = median(results.root);
for (const [name, xs] of Object.entries(results)) {
  const m = median(xs);
  console.log(`${name.padEnd(8)} median ${m.toFixed(0).padStart(6)} ms  (${(m / base).toFixed(2)} x root)  runs ${xs.map((x) => x.toFixed(0)).join(' ')}`);
}
