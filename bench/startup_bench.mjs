// Start-up of the desktop program against the platform's floor, measured in
// the same run (run by hand, on a display of its own):
//
//   bench/run-ui.sh bench/startup_bench.mjs build/bench/startup-floor CSV-QUOR [CSV-QUOR ...] [--rows N] [--runs N] [--plain]
//
// Several programs (builds to compare) are measured in turn in each round.
// The floor is build/bench/startup-floor: a trivial page from an app://
// scheme in a GTK + WebKitGTK window, from its process start to the frame
// after its first paint. Each round measures the floor, then the program:
// - plain start (no WebDriver), through the program's own --timing marks:
//   process start to the landing page drawn (no files); to the first row's
//   cells drawn (a seeded ROWS x 10 file on the command line, default
//   1,000,000), also on the page's own clock from its navigation; and the SQL
//   console window's page ready for typing (shown, focused, its editor
//   focused) after a real press of the sheet toolbar's console button
//   (xdotool), pressed once the console's page made ahead has its editor;
// - under WebDriver, as the end-to-end tests start it: session request to the
//   landing page and to the first row drawn, and the console after a
//   WebDriver click, polled from the bench.
// Every figure is printed beside the floor of its round (figure - floor);
// the summary gives the medians over the rounds.
import { execFile } from 'node:child_process';
import { existsSync, realpathSync } from 'node:fs';
import { promisify } from 'node:util';
import { Driver } from '../tests/e2e/driver.mjs';
import { Timed } from '../tests/e2e/timed.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i < 0 ? fallback : Number(argv.splice(i, 2)[1]);
};
const ROWS = option('--rows', 1_000_000);
const RUNS = option('--runs', 5);
// --plain: the plain starts only (no WebDriver), for quicker comparisons.
const PLAIN = argv.includes('--plain') && argv.splice(argv.indexOf('--plain'), 1).length > 0;
if (argv.length < 2) {
  console.error('usage: startup_bench.mjs STARTUP-FLOOR CSV-QUOR [CSV-QUOR ...] [--rows N] [--runs N] [--plain]');
  process.exit(2);
}
const [FLOOR, ...BINARIES] = argv.map((a) => realpathSync(a));
const GEN_CSV = new URL('../build/bench/gen-csv', import.meta.url).pathname;
process.env.LANG = 'ja_JP.UTF-8';
const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function floorOnce() {
  const p = new Timed(FLOOR, []);
  const painted = await p.waitFor('page / floor');
  await p.stop();
  return painted.t - p.t0;
}

async function landingOnce(binary) {
  const p = new Timed(binary, ['--timing']);
  const landing = await p.waitFor('page / landing');
  await p.stop();
  return { start: landing.t - p.t0, page: landing.t - p.find('page / navigation').t };
}

async function firstRowOnce(binary, file) {
  const p = new Timed(binary, ['--timing', file]);
  const row = await p.waitFor('page / first-row');
  const out = { start: row.t - p.t0, page: row.t - p.find('page / navigation').t };
  // As a user who looks at the sheet first: the console's page made ahead
  // (a build that makes none is pressed after the wait).
  const made = await p.waitFor('page /editor/sql quor-editor-made', 15_000).catch(() => null);
  out.madeAhead = made ? made.t - p.t0 : NaN;
  await p.pressConsoleButton();
  const press = await p.waitFor('page / press tooltip-sql-exec');
  const editor = await p.waitFor('page /editor/sql editor');
  out.console = editor.t - press.t;
  out.consoleSteps = p.marks.filter((m) => m.t >= press.t && !m.what.startsWith('page / '))
    .map((m) => `${m.what.replace('page /editor/sql ', '')} ${(m.t - press.t).toFixed(0)}`).join(', ');
  out.steps = p.marks.filter((m) => m.what.startsWith('page / quor-') || m.what.startsWith('page / first'))
    .map((m) => `${m.what.slice(7)} ${(m.t - p.find('page / navigation').t).toFixed(0)}`).join(', ');
  await p.stop();
  return out;
}

// Under WebDriver: milliseconds from the session request until the page's
// condition holds, polled every 5 ms; then the next step, if any.
async function underDriver(binary, args, condition, next) {
  const driver = await Driver.start();
  try {
    const t0 = performance.now();
    const session = await driver.newSession(binary, args);
    await session.setTimeouts({ script: 60_000, pageLoad: 60_000, implicit: 0 });
    while (!(await session.execute(condition).catch(() => false))) await sleep(5);
    const ms = performance.now() - t0;
    const more = next ? await next(session) : undefined;
    await session.close().catch(() => {});
    return { start: ms, ...more };
  } finally {
    await driver.stop();
  }
}

const LANDING = `return !!document.querySelector('.landing-page') && !document.querySelector('.loading-overlay')`;
const FIRST_ROW = `const td = document.querySelector('.ht_master tbody tr td'); return !!td && td.textContent !== ''`;
const EDITOR = `return !!document.activeElement && !!document.activeElement.closest('.monaco-editor')`;

// The console after a WebDriver click, until its editor has the focus.
async function consoleByDriver(session) {
  const main = await session.windowHandle();
  const t0 = performance.now();
  await session.execute(`document.querySelector('[data-tooltip="tooltip-sql-exec"]').click()`);
  let handle;
  while (!handle) handle = (await session.windowHandles()).find((h) => h !== main);
  await session.switchToWindow(handle);
  while (!(await session.execute(EDITOR).catch(() => false))) await sleep(5);
  return { console: performance.now() - t0 };
}

async function main() {
  const file = `/tmp/csv-quor-startup-${ROWS}.csv`;
  if (!existsSync(file)) await run(GEN_CSV, [String(ROWS), file]);
  const rounds = BINARIES.map(() => []);
  for (let i = 0; i < RUNS; i++) {
    const floor = await floorOnce();
    for (const [k, binary] of BINARIES.entries()) {
      const landing = await landingOnce(binary);
      const row = await firstRowOnce(binary, file);
      const none = { start: NaN, console: NaN };
      const wdLanding = PLAIN ? none : await underDriver(binary, [], LANDING);
      const wdRow = PLAIN ? none : await underDriver(binary, [file], FIRST_ROW, consoleByDriver);
      rounds[k].push({ floor, landing, row, wdLanding, wdRow });
      const f = (x) => `${x.toFixed(0)} (floor + ${(x - floor).toFixed(0)})`;
      console.log(`round ${i + 1}, ${binary}: floor ${floor.toFixed(0)} ms; plain: landing ${f(landing.start)}, ` +
        `first row ${f(row.start)} [page ${row.page.toFixed(0)}], console ${row.console.toFixed(0)} after the press ` +
        `(its page made ahead at ${row.madeAhead.toFixed(0)}); ` +
        `WebDriver: landing ${f(wdLanding.start)}, first row ${f(wdRow.start)}, console ${wdRow.console.toFixed(0)} after the click`);
      console.log(`  page steps (ms from navigation): ${row.steps}`);
      console.log(`  console steps (ms from the press): ${row.consoleSteps}`);
    }
  }
  for (const [k, binary] of BINARIES.entries()) summary(binary, rounds[k]);
}

function summary(binary, rounds) {
  const over = (pick) => median(rounds.map((r) => pick(r) - r.floor));
  const abs = (pick) => median(rounds.map(pick));
  const line = (what, pick, goal, base = true) => {
    const v = base ? over(pick) : abs(pick);
    const text = base ? `floor ${v < 0 ? '-' : '+'} ${Math.abs(v).toFixed(0)} ms (${abs(pick).toFixed(0)} ms)` : `${v.toFixed(0)} ms`;
    console.log(`${what.padEnd(58)} ${text.padEnd(28)} ${goal === undefined ? '' : `goal ${base ? 'floor + ' : ''}${goal} ms: ${v <= goal ? 'met' : 'not met'}`}`);
  };
  console.log(`\n${binary}: medians of ${RUNS} rounds; floor ${abs((r) => r.floor).toFixed(0)} ms (${rounds.map((r) => r.floor.toFixed(0)).join(' ')})`);
  line('plain: start to landing page drawn, no files', (r) => r.landing.start, 250);
  line(`plain: start to first row drawn, ${ROWS} rows`, (r) => r.row.start, 500);
  line('plain: page clock, navigation to first row drawn', (r) => r.row.page, 600, false);
  line('plain: console button press to its editor ready', (r) => r.row.console, 400);
  if (PLAIN) return;
  line('WebDriver: session request to landing page drawn', (r) => r.wdLanding.start);
  line(`WebDriver: session request to first row drawn`, (r) => r.wdRow.start);
  line('WebDriver: console click to its editor focused', (r) => r.wdRow.console, undefined, false);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
