// The sheet view over a big sheet, in the real program, next to the engine's
// own time for the same page query (quor-engine, same file, same run).
//
//   cmake --build build
//   bench/run-ui.sh bench/sheet_view_bench.mjs build/src/main/csv-quor build/tools/quor_engine/quor-engine [ROWS]
//
// (a window manager is needed: the wheel case maximizes the window)
//
// Figures: program start to the first row's cells drawn; a 1,000-row page
// change (next page; next page of a sheet sorted by a number column at offset
// 900,000) from the click to the grid drawn, against the engine's time of that
// invoke_select; twenty page loads in a row and the web process's memory
// after each (before the big pages grow the heap); the 50,000-row page from
// the select's answer to the grid drawn; turning the wheel over that page for
// 2 s each at its top, middle and bottom (real X wheel clicks, in a maximized
// window): the time per frame while it scrolls (median and worst of the
// frame intervals) and the grid's own draw time; "全て" and the web process's memory.
// Add a case: one more entry of CASES.
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver } from '../tests/e2e/driver.mjs';
import { xdotool } from '../tests/e2e/util.mjs';

const [binary, engineBinary, rowsArg] = process.argv.slice(2);
if (!binary || !engineBinary) {
  console.error('usage: node bench/sheet_view_bench.mjs CSV-QUOR QUOR-ENGINE [ROWS]');
  process.exit(2);
}
const ROWS = Number(rowsArg ?? 1_000_000);
const RUNS = 7; // page changes timed per case, reported as medians
process.env.LANG = 'ja_JP.UTF-8';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A seeded rows x 10 file: integers, decimals, dates, texts, Japanese.
function writeCsv(path, rows) {
  let seed = 20240105;
  const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const chunks = [];
  let lines = [];
  for (let r = 1; r <= rows; r++) {
    const n = Math.floor(rand() * 1e6);
    lines.push(
      `${n},${(rand() * 1000).toFixed(2)},2024-0${1 + (r % 9)}-1${r % 10},item${r},東京${r % 47},${r},"a,b${r % 7}",${n % 13},x${n},${r % 2}`,
    );
    if (lines.length === 100_000) {
      chunks.push(lines.join('\r\n'));
      lines = [];
    }
  }
  if (lines.length) chunks.push(lines.join('\r\n'));
  writeFileSync(path, chunks.join('\r\n'));
}

// The headless engine: one JSON request a line, answers and events as lines.
class Engine {
  constructor(file) {
    this.proc = spawn(engineBinary, [file], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.waiting = new Map();
    this.events = [];
    this.next = 1;
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      const msg = JSON.parse(line);
      if (msg.event) this.events.push(msg);
      else this.waiting.get(msg.id)?.(msg);
    });
  }
  call(cmd, args) {
    const id = this.next++;
    return new Promise((resolve) => {
      this.waiting.set(id, resolve);
      this.proc.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }
  async timed(cmd, args, runs = 5) {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      const answer = await this.call(cmd, args);
      if (answer.err !== undefined) throw new Error(answer.err);
      times.push(performance.now() - t0);
    }
    return median(times);
  }
  stop() {
    this.proc.stdin.end();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Every process as [pid, ppid, rss in KB, command name].
function processes() {
  const ps = execFileSync('ps', ['-eo', 'pid=,ppid=,rss=,comm='], { encoding: 'utf8' });
  return ps.trim().split('\n').map((l) => l.trim().split(/\s+/));
}

// Resident memory of the web processes under the driver's process tree, in MB.
function webProcessMb(rootPid) {
  const rows = processes();
  const children = (pid) => rows.filter((r) => Number(r[1]) === pid);
  const all = [];
  const walk = (pid) => children(pid).forEach((r) => { all.push(r); walk(Number(r[0])); });
  walk(rootPid);
  const web = all.filter((r) => r[3].startsWith('WebKitWebProces'));
  return web.reduce((sum, r) => sum + Number(r[2]), 0) / 1024;
}

// When the program's process began, in ms since the epoch (the kernel's
// clock ticks since boot, taken against /proc/uptime now).
function processStartEpochMs(rootPid) {
  const row = processes().find((r) => Number(r[1]) === rootPid && r[3] === 'csv-quor');
  if (!row) return null;
  const ticks = Number(readFileSync(`/proc/${row[0]}/stat`, 'utf8').split(') ')[1].split(' ')[19]);
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - (uptime - ticks / 100) * 1000;
}

const VIEW = 'const v = window.__quorSheetView; const g = v && v.grid();';

// In the page: records every frame, every scroll of the grid's holder and
// every draw of the grid until __benchScroll.stop() answers the figures.
const RECORD_SCROLL = `
  ${VIEW}
  const holder = g.rootElement.querySelector('.ht_master .wtHolder');
  const rec = { frames: [], scrolls: [], draws: [], running: true };
  let drawStart = 0;
  const before = () => { drawStart = performance.now(); };
  const after = () => rec.draws.push([drawStart, performance.now() - drawStart]);
  const onScroll = () => rec.scrolls.push(performance.now());
  g.addHook('beforeRender', before);
  g.addHook('afterRender', after);
  holder.addEventListener('scroll', onScroll, { passive: true });
  const tick = (t) => { rec.frames.push(t); if (rec.running) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const top0 = holder.scrollTop;
  window.__benchScroll = { stop: () => {
    rec.running = false;
    g.removeHook('beforeRender', before);
    g.removeHook('afterRender', after);
    holder.removeEventListener('scroll', onScroll);
    if (rec.scrolls.length === 0) return { frames: 0 };
    const [from, to] = [rec.scrolls[0], rec.scrolls[rec.scrolls.length - 1]];
    const frames = rec.frames.filter((t) => t >= from && t <= to);
    const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
    const draws = rec.draws.filter(([t]) => t >= from && t <= to).map(([, d]) => d).sort((a, b) => a - b);
    const mid = (xs) => (xs.length ? xs[Math.floor(xs.length / 2)] : null);
    return { seconds: (to - from) / 1000, frames: frames.length, median: mid(gaps), worst: gaps[gaps.length - 1] ?? null,
             draws: draws.length, drawMedian: mid(draws), drawWorst: draws[draws.length - 1] ?? null,
             rows: Math.round((holder.scrollTop - top0) / 23) };
  } };`;

// In the page: clicks the toolbar button `tooltip` (or runs `act`), then
// answers ms from the click to the first frame in which the new grid shows
// `firstHeader` on its first row, and ms from the select's answer to it.
const TIMED_LOAD = `
  const [button, firstHeader, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  ${VIEW}
  const old = g;
  performance.clearMarks('quor-select-answer');
  const t0 = performance.now();
  if (button) document.querySelector('[data-tooltip="' + button + '"]').click();
  else window.__benchAct();
  const check = () => {
    const n = window.__quorSheetView.grid();
    const th = n && n !== old && n.rootElement.querySelector('.ht_clone_left tbody tr th');
    if (th && (firstHeader === null || th.textContent === firstHeader) && !document.querySelector('.loading-overlay')) {
      requestAnimationFrame(() => {
        const t = performance.now();
        const answered = performance.getEntriesByName('quor-select-answer').pop();
        done({ click: t - t0, fromAnswer: answered ? t - answered.startTime : null });
      });
    } else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);`;

async function main() {
  const dir = mkdtempSync('/tmp/quor-sheet-bench-');
  const file = join(dir, 'bench.csv');
  writeCsv(file, ROWS);
  console.log(`file: ${ROWS} rows x 10, ${(readFileSync(file).length / 1e6).toFixed(1)} MB`);

  const driver = await Driver.start();
  const t0 = performance.now();
  const session = await driver.newSession(binary, [file]);
  await session.setTimeouts({ script: 600_000, pageLoad: 60_000, implicit: 0 });
  const firstDrawn = await session.waitFor(
    `const td = document.querySelector('.ht_master tbody tr td'); return td && td.textContent !== '' ? performance.now() : null;`,
    [],
    60_000,
  );
  const startMs = performance.now() - t0;
  const pageMs = await session.execute('return arguments[0];', [firstDrawn]);
  const processStart = processStartEpochMs(driver.proc.pid);
  const navigation = await session.execute('return performance.timeOrigin;');
  console.log(`start to the first row drawn: ${startMs.toFixed(0)} ms (page's own clock from navigation: ${pageMs.toFixed(0)} ms)  goal < 1000 ms`);
  if (processStart !== null) {
    // Under WebDriver the window is made only when the driver's session asks
    // for it, so the time before navigation is longer than in a plain start.
    console.log(`  from the program's process start: ${(navigation + pageMs - processStart).toFixed(0)} ms, ` +
      `of which before navigation ${(navigation - processStart).toFixed(0)} ms`);
  }
  // Where the start goes, on the page's clock: the bundle parsed, the first
  // paint, the first page's answer, the grid drawn.
  const steps = await session.execute(
    `const nav = performance.getEntriesByType('navigation')[0];
     const paint = performance.getEntriesByName('first-contentful-paint')[0];
     const answer = performance.getEntriesByName(arguments[0])[0];
     return [nav ? nav.domContentLoadedEventEnd : null, paint ? paint.startTime : null, answer ? answer.startTime : null];`,
    ['quor-select-answer'],
  );
  const at = (v) => (v == null ? '?' : v.toFixed(0));
  console.log(`  DOMContentLoaded ${at(steps[0])} ms, first paint ${at(steps[1])} ms, first page answered ${at(steps[2])} ms, drawn ${pageMs.toFixed(0)} ms`);

  // The whole file imported.
  await session.waitFor(`${VIEW} return !document.querySelector('.sheet-tab-name .spinner') && v.page().total === ${ROWS};`, [], 600_000);

  const engine = new Engine(file);
  const opened = await engine.call('invoke_init', {});
  const table = (await engine.call('invoke_open', { file: opened.ok[0] })).ok;
  while (!engine.events.some((e) => e.event === 'emit-open')) await sleep(100);
  const columns = Array.from({ length: 10 }, (_, i) => `col_${i + 1}`);
  const select = (offset, limit, order = {}) =>
    engine.timed('invoke_select', { table, columns, offset, limit, order, filters: [] });

  const rss = () => webProcessMb(driver.proc.pid);
  const load = (button, header) => session.executeAsync(TIMED_LOAD, [button, header]);
  const goTo = async (offset, header) => {
    await session.execute('window.__benchAct = () => window.__quorSheetView.goTo(arguments[0]);', [offset]);
    return load(null, header);
  };

  const CASES = [
    async () => {
      const runs = [];
      for (let i = 0; i < RUNS; i++) {
        runs.push(await load('tooltip-pagination-next', '1,001'));
        await goTo(0, '1');
      }
      const eng = await select(1000, 1000);
      report('next page (1,000 rows)', median(runs.map((x) => x.click)), eng, median(runs.map((x) => x.fromAnswer)));
    },
    async () => {
      await session.execute(`${VIEW} v.page().settings[0].sorting = { sortOrder: 'asc', sortType: 'real' };`);
      const at = Math.floor(ROWS * 0.9);
      const runs = [];
      for (let i = 0; i < RUNS; i++) {
        await goTo(at - 1000, null);
        runs.push(await load('tooltip-pagination-next', null));
      }
      const eng = await select(at, 1000, { col_1_real: 'asc' });
      report(`next page sorted by a number column, offset ${at}`, median(runs.map((x) => x.click)), eng, median(runs.map((x) => x.fromAnswer)));
      await session.execute(`${VIEW} delete v.page().settings[0].sorting;`);
      await goTo(0, '1');
    },
    async () => {
      const mem = [];
      for (let i = 0; i < 20; i++) {
        await load('tooltip-pagination-next', null);
        mem.push(rss());
      }
      console.log(`twenty page loads: web process ${mem.map((m) => m.toFixed(0)).join(' ')} MB`);
    },
    async () => {
      await session.execute(`window.__benchAct = () => Array.from(document.querySelectorAll('.dropdown-item')).find((e) => e.textContent === '50,000 件').click();`);
      await session.execute("document.querySelector('#limit-dropdown').click()");
      await sleep(300);
      const t = await load(null, '1');
      const eng = await select(0, 50_000);
      console.log(`50,000-row page: answer to drawn ${t.fromAnswer.toFixed(0)} ms (goal <= 1200), click to drawn ${t.click.toFixed(0)} ms, engine ${eng.toFixed(0)} ms; web process ${rss().toFixed(0)} MB`);
    },
    async () => {
      // The 50,000-row page of the case before, in a maximized window, the
      // pointer over the grid; 2 s of wheel clicks at each place.
      await session.cmd('POST', '/window/maximize', {});
      await session.waitFor('return window.innerHeight > 900;');
      await sleep(500);
      const window = (await xdotool('search', '--onlyvisible', '--name', '^CSV Quor v[0-9.]*$')).split('\n')[0];
      const [, wx, wy] = (await xdotool('getwindowgeometry', window)).match(/Position: (-?\d+),(-?\d+)/).map(Number);
      const [, ww, wh] = (await xdotool('getwindowgeometry', window)).match(/Geometry: (\d+)x(\d+)/).map(Number);
      await xdotool('mousemove', String(wx + Math.round(ww / 2)), String(wy + Math.round(wh / 2)));
      for (const [place, at] of [['top', 0], ['middle', 0.5], ['bottom', 0.97]]) {
        await session.execute(`${VIEW} const h = g.rootElement.querySelector('.ht_master .wtHolder'); h.scrollTop = (h.scrollHeight - h.clientHeight) * arguments[0];`, [at]);
        await sleep(500);
        await session.execute(RECORD_SCROLL);
        const t0 = performance.now();
        while (performance.now() - t0 < 2000) await xdotool('click', '--repeat', '20', '--delay', '8', '5');
        await sleep(200);
        const r = await session.execute('return window.__benchScroll.stop();');
        if (r.frames === 0) {
          console.log(`wheel over the 50,000-row page at its ${place}: the grid did not scroll`);
          continue;
        }
        const ms = (x) => (x === null ? '?' : x.toFixed(1));
        console.log(`wheel over the 50,000-row page at its ${place}: ${r.seconds.toFixed(1)} s, ${r.rows} rows, ${r.frames} frames; ` +
          `time per frame median ${ms(r.median)} ms, worst ${ms(r.worst)} ms (goal < 16, < 50); grid draws ${r.draws}, median ${ms(r.drawMedian)} ms, worst ${ms(r.drawWorst)} ms`);
      }
      // Back at the top: the next load keeps the scroll position, and the case after looks for row 1.
      await session.execute(`${VIEW} g.rootElement.querySelector('.ht_master .wtHolder').scrollTop = 0;`);
      await sleep(300);
    },
    async () => {
      const before = rss();
      await session.execute(`window.__benchAct = () => Array.from(document.querySelectorAll('.dropdown-item')).find((e) => e.textContent === '全て').click();`);
      await session.execute("document.querySelector('#limit-dropdown').click()");
      await sleep(300);
      const t = await load(null, '1');
      const eng = await select(0, 0);
      const responsive = await session.execute(`${VIEW} const t = performance.now(); g.scrollViewportTo(${ROWS - 1}, 0); g.render(); return performance.now() - t;`);
      console.log(`"全て" (${ROWS} rows): click to drawn ${(t.click / 1000).toFixed(1)} s, answer to drawn ${(t.fromAnswer / 1000).toFixed(1)} s, engine ${(eng / 1000).toFixed(1)} s; scroll to the last row ${responsive.toFixed(0)} ms; web process ${before.toFixed(0)} -> ${rss().toFixed(0)} MB`);
    },
  ];

  for (const run of CASES) await run();
  engine.stop();
  await session.close().catch(() => {});
  await driver.stop();
  rmSync(dir, { recursive: true, force: true });
}

function report(what, ui, engineMs, fromAnswer) {
  const goal = 1.5 * engineMs + 150;
  console.log(`${what}: click to drawn ${ui.toFixed(0)} ms (answer to drawn ${fromAnswer?.toFixed(0)} ms), engine ${engineMs.toFixed(0)} ms, ratio ${(ui / engineMs).toFixed(2)} (goal <= ${goal.toFixed(0)} ms)`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
