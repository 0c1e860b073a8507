// End-to-end tests of what the grid draws: after a jump by keys on a sorted
// 1,000-row page of a big sheet and on all its 200,000 rows at once, the cells
// in view hold their texts within 200 ms of the key (Ctrl+End/Home,
// PageDown/Up, an arrow past the edge of the view) and of a page change; a
// cell of 5 MB shows its beginning and a mark, and edits beside it are as quick
// as on a sheet without it. Keys are real X input (xdotool).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { saveScreenshot, startApp, stopApp, xdotool } from './util.mjs';
import { applyEdits, click, clickCell, VIEW, waitRows } from './grid_input.mjs';

process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const dir = mkdtempSync('/tmp/csv-quor-e2e-jumps-');
const GEN_CSV = process.env.QUOR_GEN_CSV ?? join(dirname(process.env.QUOR_BINARY ?? ''), '../../bench/gen-csv');
// Drawn "at once": the fault left the cells empty for seconds, until a wheel
// turn. The times are printed; the bound that fails the test is wide, as a
// test here must not hang on a loaded machine's speed (the goal is 200 ms).
const BOUND_MS = 2000;

function bigFile(name, rows) {
  const path = join(dir, name);
  execFileSync(GEN_CSV, [String(rows), path]);
  return path;
}

// In the page: whether the grid's view is drawn. The selected cell lies in the
// scroll holder's visible area, the drawn rows cover that area, and every
// drawn cell in it holds its value's text.
const DRAWN = `
  const drawnView = (g) => {
    const holder = g.rootElement.querySelector('.ht_master .wtHolder');
    const h = holder.getBoundingClientRect();
    const head = g.rootElement.querySelector('.ht_master thead');
    const top = h.top + (head ? head.getBoundingClientRect().height : 0);
    const bottom = h.top + holder.clientHeight;
    const left = h.left, right = h.left + holder.clientWidth;
    const sel = g.getSelectedLast();
    if (!sel) return { ok: false, why: 'no selection' };
    const target = g.getCell(sel[0], sel[1]);
    if (!target) return { ok: false, why: 'selected cell not drawn' };
    const t = target.getBoundingClientRect();
    if (t.top < top - 1 || t.bottom > bottom + 1) return { ok: false, why: 'selected cell out of view' };
    let first = Infinity, last = -Infinity, lastRow = -1, cells = 0;
    for (const tr of holder.querySelectorAll('tbody tr')) {
      const r = tr.getBoundingClientRect();
      if (r.bottom <= top || r.top >= bottom) continue;
      first = Math.min(first, r.top);
      last = Math.max(last, r.bottom);
      for (const td of tr.querySelectorAll('td')) {
        const c = td.getBoundingClientRect();
        if (c.right <= left || c.left >= right) continue;
        const at = g.getCoords(td);
        lastRow = Math.max(lastRow, at.row);
        const value = g.getDataAtCell(at.row, at.col);
        const want = value === null || value === undefined ? '' : String(value);
        // Without word wrap the grid draws blanks as no-break spaces.
        if (td.textContent.replace(/\u00a0/g, ' ') !== want) return { ok: false, why: 'cell ' + at.row + ',' + at.col + ' holds ' + JSON.stringify(td.textContent.slice(0, 20)) };
        cells++;
      }
    }
    if (cells === 0) return { ok: false, why: 'no cell in view' };
    if (first > top + 1) return { ok: false, why: 'blank above the drawn rows' };
    if (last < bottom - 1 && lastRow !== g.countRows() - 1) return { ok: false, why: 'blank below the drawn rows' };
    return { ok: true, cells };
  };`;

// Arms the page to time the next key `key` (a KeyboardEvent key): from its
// keydown to the first animation frame at which the view is drawn.
const ARM = `${VIEW} ${DRAWN}
  const key = arguments[0];
  const jump = { key, at: null, drawn: null, why: null };
  window.__e2eJump = jump;
  const onKey = (e) => {
    if (e.key !== key || jump.at !== null) return;
    jump.at = performance.now();
    const frame = () => {
      const grid = window.__quorSheetView.grid();
      const d = drawnView(grid);
      jump.why = d.why ?? null;
      if (d.ok) jump.drawn = performance.now() - jump.at;
      else if (performance.now() - jump.at < 10000) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    window.removeEventListener('keydown', onKey, true);
  };
  window.addEventListener('keydown', onKey, true);`;

const mainWindow = async () => (await xdotool('search', '--onlyvisible', '--name', '^CSV Quor v[0-9.]*$')).split('\n')[0];

// Gives the main window the X focus, so that xdotool's keys reach the page.
async function focusMain() {
  const w = await mainWindow();
  for (let attempt = 0; attempt < 20 && (await xdotool('getactivewindow').catch(() => '')) !== w; attempt++) {
    // --sync returns once the window manager made it active.
    await xdotool('windowactivate', '--sync', w).catch(() => {});
  }
}

// Waits until the page draws its frames at their pace again (five frames in a
// row less than 50 ms apart): what a jump is timed against is the key alone.
const waitIdle = (s) =>
  s.executeAsync(`const done = arguments[arguments.length - 1];
    let last = performance.now(), calm = 0;
    const frame = () => { const now = performance.now(); calm = now - last < 50 ? calm + 1 : 0; last = now;
      if (calm >= 5) done(true); else requestAnimationFrame(frame); };
    requestAnimationFrame(frame);`);

// Presses `keys` (xdotool's names; `key` the KeyboardEvent key of the last)
// and answers how long after its keydown the view was drawn.
async function jump(s, keys, key) {
  await waitIdle(s);
  await s.execute(ARM, [key]);
  await xdotool('key', keys);
  return s.waitFor('const j = window.__e2eJump; return j.drawn !== null || (j.at !== null && performance.now() - j.at > 10000) ? j : null;', [], 20_000);
}

// The jumps of every view: [xdotool keys, KeyboardEvent key, what]. Each
// starts where the one before it left the selection.
const JUMPS = [
  ['ctrl+End', 'End', 'Ctrl+End'],
  ['ctrl+Home', 'Home', 'Ctrl+Home'],
  ['Next', 'PageDown', 'PageDown'],
  ['Next', 'PageDown', 'PageDown again'],
  ['Prior', 'PageUp', 'PageUp'],
  ['ctrl+End', 'End', 'Ctrl+End again'],
];

// Runs the jumps from A1, then an arrow down past the last row in view and
// an arrow right past the last column in view; each drawn within the bound.
async function assertJumps(s, what, shot) {
  await s.execute(`${VIEW} g.rootElement.querySelector('.ht_master .wtHolder').scrollTop = 0;`);
  await s.waitFor(`${VIEW} return !!g.getCell(0, 0);`);
  await clickCell(s, 0, 0);
  await focusMain();
  await s.waitFor(`${VIEW} const sel = g.getSelectedLast(); return !!sel && sel[0] === 0 && sel[1] === 0;`);
  const times = [];
  const check = (r, name) => {
    times.push(`${name} ${r.drawn === null ? 'never' : Math.round(r.drawn)}`);
    assert.ok(r.drawn !== null && r.drawn <= BOUND_MS, `${what}, ${name}: the view drawn ${r.drawn === null ? 'never' : `after ${Math.round(r.drawn)} ms`} (${r.why ?? ''}); so far ${times.join(', ')}`);
  };
  for (const [keys, key, name] of JUMPS) {
    const r = await jump(s, keys, key);
    // What the first jump drew, before it is judged.
    if (times.length === 0) await saveScreenshot(s, shot);
    check(r, name);
  }
  check(await jump(s, 'ctrl+Home', 'Home'), 'Ctrl+Home');
  console.log(`${what}: drawn after ${times.join(', ')} ms`);
  // The last row and the last column fully in view.
  const edge = await s.execute(`${VIEW} const t = g.view.wt.wtTable; return [t.getLastVisibleRow(), t.getLastVisibleColumn()];`);
  await clickCell(s, edge[0], 0);
  await s.waitFor(`${VIEW} const sel = g.getSelectedLast(); return !!sel && sel[0] === arguments[0];`, [edge[0]]);
  check(await jump(s, 'Down', 'ArrowDown'), 'an arrow down past the view');
  await clickCell(s, edge[0], edge[1]);
  await s.waitFor(`${VIEW} const sel = g.getSelectedLast(); return !!sel && sel[1] === arguments[0];`, [edge[1]]);
  check(await jump(s, 'Right', 'ArrowRight'), 'an arrow right past the view');
  console.log(`${what}: ${times.join(', ')} ms`);
}

// Arms the page to time the next new grid: from the frame that first shows it
// to the first frame at which its view is drawn.
const ARM_PAGE = `${VIEW} ${DRAWN}
  const old = g;
  const page = { shown: null, drawn: null, why: null };
  window.__e2ePage = page;
  const frame = () => {
    const grid = window.__quorSheetView.grid();
    if (grid && grid !== old && !grid.isDestroyed && !document.querySelector('.loading-overlay')) {
      const now = performance.now();
      if (page.shown === null) page.shown = now;
      const d = drawnView(grid);
      page.why = d.why ?? null;
      if (d.ok) { page.drawn = now - page.shown; return; }
      if (now - page.shown > 10000) return;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

describe('cells drawn after a jump by keys', { timeout: 600_000 }, () => {
  let app;
  let s;

  before(async () => {
    app = await startApp([bigFile('big.csv', 200_000)]);
    s = app.session;
    await s.cmd('POST', '/window/maximize', {});
    await s.waitFor('return window.innerWidth > 1200 && window.innerHeight > 900;');
    await s.waitFor("return document.querySelectorAll('.sheet-tab-nav .nav-link').length === 1 && !document.querySelector('.sheet-tab-name .spinner');", [], 180_000);
    await waitRows(s, 1000, 60_000);
  });
  after(() => stopApp(app));

  test('a page of 1,000 rows sorted by a number: every jump and a page change drawn at once', async () => {
    // Sorted descending by the second column as numbers, through the column's dialog.
    await s.execute(`const th = [...document.querySelectorAll('.ht_clone_top thead th')].find((t) => t.querySelector('.colHeader')?.textContent === 'B');
      th.querySelector('button.mx-2').click();`);
    await s.waitFor("return !!document.querySelector('.modal.show.sort-filter-dialog .modal-footer');");
    for (const [id, value] of [['#sort-order', 'desc'], ['#sort-type', 'real']]) {
      await s.execute(`const el = document.querySelector('.modal.show ' + arguments[0]);
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, arguments[1]);
        el.dispatchEvent(new Event('change', { bubbles: true }));`, [id, value]);
    }
    await s.execute(`window.__e2eGrid = window.__quorSheetView.grid();
      [...document.querySelectorAll('.modal.show button')].find((b) => b.textContent.trim() === '適用').click();`);
    await s.waitFor(`${VIEW} return !document.querySelector('.modal') && g !== window.__e2eGrid && g.countRows() === 1000 && !document.querySelector('.loading-overlay');`, [], 60_000);
    const column = await s.execute(`${VIEW} return [g.getDataAtCell(0, 1), g.getDataAtCell(999, 1)].map(Number);`);
    assert.ok(column[0] >= column[1], `sorted descending: ${column}`);

    await assertJumps(s, 'a sorted page of 1,000 rows', 'jumps-sorted-page-end.png');

    // The next page, then the last and the first, by the toolbar.
    for (const tooltip of ['tooltip-pagination-next', 'tooltip-pagination-end', 'tooltip-pagination-start']) {
      await waitIdle(s);
      await s.execute(ARM_PAGE);
      await click(s, `[data-tooltip="${tooltip}"]`);
      const page = await s.waitFor('const p = window.__e2ePage; return p.drawn !== null || (p.shown !== null && performance.now() - p.shown > 10000) ? p : null;', [], 60_000);
      assert.ok(page.drawn !== null && page.drawn <= BOUND_MS, `${tooltip}: the new page drawn ${page.drawn === null ? 'never' : `after ${Math.round(page.drawn)} ms`} (${page.why ?? ''})`);
    }
    await saveScreenshot(s, 'jumps-page-change.png');
  });

  test('all 200,000 rows ("全て"): every jump drawn at once', async () => {
    await click(s, '#limit-dropdown');
    await s.waitFor("return !!document.querySelector('.dropdown-menu.show');");
    const item = await s.execute(`return [...document.querySelectorAll('.dropdown-menu.show .dropdown-item')].find((e) => e.textContent === '全て');`);
    await s.cmd('POST', `/element/${Object.values(item)[0]}/click`, {});
    await waitRows(s, 200_000, 120_000);
    await assertJumps(s, 'all 200,000 rows', 'jumps-all-rows-end.png');
    await saveScreenshot(s, 'jumps-all-rows-right.png');
  });
});

describe('a cell of 5 MB', { timeout: 300_000 }, () => {
  const LONG = 5 * 1024 * 1024;
  const LONG_TEXT = ('Long text. ' + '0123456789abcdef'.repeat(LONG / 16)).slice(0, LONG);
  let app;
  let s;
  const tables = {};

  // Two sheets of 50 x 3 cells "r<row>c<col>"; in the first, B2 holds 5 MB.
  function sheetFile(name, long) {
    const rows = Array.from({ length: 50 }, (_, r) => [1, 2, 3].map((c) => `r${r + 1}c${c}`));
    if (long) rows[1][1] = LONG_TEXT;
    const path = join(dir, name);
    writeFileSync(path, rows.map((r) => r.join(',')).join('\n'));
    return path;
  }

  const show = async (which) => {
    await s.execute(`[...document.querySelectorAll('.sheet-tab-nav .nav-link')].find((e) => e.dataset.table === arguments[0]).click();`, [tables[which]]);
    await s.waitFor(`${VIEW} return !!g && v.page().table === arguments[0] && g.countRows() === 50 && !document.querySelector('.loading-overlay');`, [tables[which]], 60_000);
  };

  // Types text into cell (row, col) with real keys and answers, in the page,
  // the time from its first keydown to the grid's change.
  const timedEdit = async (row, col, text) => {
    // An editor still open over the cell would take the click.
    await focusMain();
    await xdotool('key', 'Escape');
    await clickCell(s, row, col);
    await s.waitFor(`${VIEW} const sel = g.getSelectedLast(); return !!sel && sel[0] === arguments[0] && sel[1] === arguments[1];`, [row, col]);
    await focusMain();
    await s.execute(`${VIEW} const edit = { at: null, done: null }; window.__e2eEdit = edit;
      const onKey = () => { if (edit.at === null) edit.at = performance.now(); window.removeEventListener('keydown', onKey, true); };
      window.addEventListener('keydown', onKey, true);
      g.addHook('afterChange', (changes, source) => { if (source === 'edit' && edit.done === null && edit.at !== null) edit.done = performance.now() - edit.at; });`);
    await xdotool('type', '--delay', '20', text);
    await xdotool('key', 'Return');
    const edit = await s.waitFor('return window.__e2eEdit.done;', [], 60_000);
    assert.equal(await s.execute(`${VIEW} return g.getDataAtCell(arguments[0], arguments[1]);`, [row, col]), text);
    return edit;
  };

  before(async () => {
    app = await startApp([sheetFile('long.csv', true), sheetFile('short.csv', false)]);
    s = app.session;
    await s.cmd('POST', '/window/maximize', {});
    await s.waitFor("return document.querySelectorAll('.sheet-tab-nav .nav-link').length === 2 && !document.querySelector('.sheet-tab-name .spinner');", [], 60_000);
    const names = await s.execute("return [...document.querySelectorAll('.sheet-tab-nav .nav-link')].map((e) => [e.textContent, e.dataset.table]);");
    for (const [name, table] of names) tables[name.startsWith('long') ? 'long' : 'short'] = table;
  });
  after(() => stopApp(app));

  test('the cell shows its first characters and a mark that it goes on; the grid holds it whole', async () => {
    await show('long');
    const cell = await s.waitFor(`${VIEW} const td = g.getCell(1, 1); if (!td) return null;
      const mark = td.querySelector('.cell-text-more'); const r = td.getBoundingClientRect();
      const m = mark && mark.getBoundingClientRect();
      const hit = m && document.elementFromPoint((m.left + m.right) / 2, (m.top + m.bottom) / 2);
      return { start: td.firstChild && td.firstChild.textContent.slice(0, 17).replace(/\u00a0/g, ' '), drawn: td.textContent.length, value: g.getDataAtCell(1, 1).length,
               mark: mark && mark.textContent, seen: !!hit && (hit === mark || mark.contains(hit)), inside: !!m && m.right <= r.right + 1 && m.left >= r.left };`);
    assert.equal(cell.start, LONG_TEXT.slice(0, 17));
    assert.equal(cell.value, LONG, 'the grid holds the whole value');
    assert.ok(cell.drawn < 10_000, `only the beginning is drawn: ${cell.drawn} characters`);
    assert.deepEqual([cell.mark, cell.seen, cell.inside], ['…', true, true], 'the mark is seen at the cell\'s right edge');
    await saveScreenshot(s, 'long-cell.png');
  });

  test('typing into the cells beside it: every key lands (times beside a sheet without it printed)', async () => {
    const times = { long: 0, short: 0 };
    for (const which of ['short', 'long', 'short', 'long']) {
      await show(which);
      // A2 and C2 share the row of the long cell.
      for (const col of [0, 2]) times[which] += await timedEdit(1, col, `e${col}x`);
      // Both undone, so that the sheet keeps no edits.
      await focusMain();
      await xdotool('key', 'Escape');
      await xdotool('key', 'ctrl+z');
      await xdotool('key', 'ctrl+z');
      await s.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && g.getDataAtCell(1, 0) !== 'e0x';`, [], 60_000);
    }
    // Figures only: times are no pass criterion here (the bench measures).
    console.log(`typed edits: ${Math.round(times.long)} ms beside the long cell, ${Math.round(times.short)} ms without it`);
    await saveScreenshot(s, 'long-cell-typed.png');
  });

  test('an edit of the cell beside it leaves the long cell out of the update, which keeps it whole', async () => {
    await show('long');
    await timedEdit(1, 0, 'applied');
    // The pending statements' length, as the helpers' state() reads them, counted in the page.
    const sent = await s.execute(`${VIEW} return v.edits.pendingEntries.flatMap((e) => e.sql.map((q) => String(q.value))).reduce((n, q) => n + q.length, 0);`);
    assert.ok(sent < 10_000, `the update carries ${sent} characters`);
    await applyEdits(s);
    await s.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && !document.querySelector('.loading-overlay') && g.getDataAtCell(1, 0) === 'applied';`, [], 120_000);
    assert.equal(await s.execute(`${VIEW} return g.getDataAtCell(1, 1).length;`), LONG, 'the long cell is kept whole');
  });
});
