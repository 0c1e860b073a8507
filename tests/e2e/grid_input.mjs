// Shared pieces of the end-to-end tests of the sheet view: CSV fixtures, the
// view's state as the page's test hook (window.__quorSheetView) shows it, and
// real input on the grid (clicks, typed keys, the context menu, the clipboard).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createWriteStream, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { idle, inputHandled, sleep, xdotool } from './util.mjs';

// A writer of CSV files of rows x cols cells "r<row>c<col>" in dir.
export function csvFiles(dir) {
  return (name, rows, cols) => {
    const lines = [];
    for (let r = 1; r <= rows; r++) lines.push(Array.from({ length: cols }, (_, c) => `r${r}c${c + 1}`).join(','));
    const path = join(dir, name);
    writeFileSync(path, lines.join('\n'));
    return path;
  };
}

// Writes a file of `rows` lines "a<k>,b<k>,c<k>" to path, in blocks; answers the path.
export async function bigCsvFile(path, rows) {
  const out = createWriteStream(path);
  for (let r = 1; r <= rows; r += 10000) {
    const lines = [];
    for (let k = r; k < r + 10000 && k <= rows; k++) lines.push(`a${k},b${k},c${k}`);
    if (!out.write(`${lines.join('\n')}\n`)) await new Promise((resolve) => out.once('drain', resolve));
  }
  await new Promise((resolve) => out.end(resolve));
  return path;
}

export const VIEW = 'const v = window.__quorSheetView; const g = v && v.grid();';

// Waits until the view shows a grid of `rows` rows and is not busy.
export function waitRows(session, rows, timeoutMs = 20_000) {
  return session.waitFor(
    `${VIEW} return !!g && !g.isDestroyed && g.countRows() === arguments[0] && !document.querySelector('.loading-overlay');`,
    [rows],
    timeoutMs,
  );
}

// Per grid row: `ids` the stored or temporary id, `ordinals` a stored row's
// position or, negated, an inserted row's new ordinal (undefined for others).
export const state = (session) =>
  session.execute(`${VIEW}
    const keys = v.edits.rows;
    return { rows: g.countRows(), page: v.page(), ids: keys.map((k) => k.id),
             ordinals: keys.map((k) => (k.kind === 'stored' ? k.position : k.kind === 'inserted' ? -k.ordinal : undefined)),
             pending: v.edits.pendingEntries.map((e) => e.sql.map((s) => s.value)),
             redo: v.edits.redoEntries.map((e) => e.sql.map((s) => s.value)),
             table: v.page().table };`);

export async function element(session, css) {
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  return Object.values(found)[0];
}
// A click that the busy layer of a load just starting intercepts is made
// again once the layer is gone.
export async function click(session, css) {
  for (let attempt = 0; ; attempt++) {
    try {
      await session.cmd('POST', `/element/${await element(session, css)}/click`, {});
      return;
    } catch (e) {
      if (attempt >= 5 || !String(e).includes('click intercepted')) throw e;
      await session.waitFor("return !document.querySelector('.loading-overlay')");
    }
  }
}
export const text = (session, css) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [css]);

// Clicks the element the script returns. A grid drawn again during the
// lookup or before the click leaves a stale element: looked up once more.
export async function clickFound(session, script, args = []) {
  for (let attempt = 1; ; attempt++) {
    try {
      const found = await session.execute(script, args);
      await session.cmd('POST', `/element/${Object.values(found)[0]}/click`, {});
      return;
    } catch (e) {
      if (attempt === 3 || !String(e.message).includes('stale element')) throw e;
      await sleep(200);
    }
  }
}

// Clicks grid cell (row, col).
export const clickCell = (session, row, col) =>
  clickFound(session, `${VIEW} return g.getCell(arguments[0], arguments[1]);`, [row, col]);

// Clicks grid cell (row, col) and types text into it, ended by Enter.
export async function typeInto(session, row, col, value) {
  await clickCell(session, row, col);
  await session.cmd('POST', `/element/${await element(session, 'textarea.handsontableInput')}/value`, {
    text: `${value}\uE007`,
  });
}

export async function query(session, sql) {
  const r = await session.invoke('invoke_query_console', { query: sql });
  assert.equal(r.ok, true, r.error);
  return r.value;
}

// Presses keys together (e.g. Control and v) through WebDriver.
export async function chord(session, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}
export const CONTROL = '\uE009';
export const ENTER = '\uE007';

// Right-clicks grid cell (row, col) with real X input (a WebDriver right
// click leaves the button held for the page) and answers the menu's labels.
export async function contextMenu(session, row, col) {
  const main = (await xdotool('search', '--onlyvisible', '--name', '^CSV Quor')).split('\n')[0];
  const geometry = await xdotool('getwindowgeometry', main);
  const [, wx, wy] = geometry.match(/Position: (\d+),(\d+)/).map(Number);
  // The grid scrolls: the cell is brought into view first.
  await session.execute(`${VIEW} g.scrollViewportTo(arguments[0], arguments[1]);`, [row, col]);
  await idle(session);
  const at = await session.execute(
    `${VIEW} const r = g.getCell(arguments[0], arguments[1]).getBoundingClientRect();
     return [Math.round(r.left + 10), Math.round(r.top + r.height / 2)];`,
    [row, col],
  );
  // Where the window's page starts on the screen, as the page itself sees the pointer.
  await session.execute(`window.__e2eMouse = null;
    window.addEventListener('mousemove', (e) => { window.__e2eMouse = [e.clientX, e.clientY]; }, { once: true });`);
  await xdotool('mousemove', String(wx + at[0]), String(wy + at[1]));
  const seen = await session.waitFor('return window.__e2eMouse;');
  await inputHandled(session, 'mousemove', String(wx + 2 * at[0] - seen[0]), String(wy + 2 * at[1] - seen[1]));
  await xdotool('click', '3');
  return session.waitFor(
    `const menu = document.querySelector('.htContextMenu');
     if (!menu || menu.style.display === 'none' || !menu.offsetParent) return null;
     const items = Array.from(menu.querySelectorAll('.ht_master td'));
     return items.length ? items.map((td) => td.classList.contains('htSeparator') ? '|' : td.textContent + (td.classList.contains('htDisabled') ? ' (off)' : '')) : null;`,
  );
}

// Chooses the item labelled `label` of the open context menu.
export async function choose(session, label) {
  const id = await session.execute(
    `return Array.from(document.querySelectorAll('.htContextMenu .ht_master td')).find((td) => td.textContent === arguments[0]);`,
    [label],
  );
  await session.cmd('POST', `/element/${Object.values(id)[0]}/click`, {});
  await session.waitFor(`const m = document.querySelector('.htContextMenu'); return !m || !m.offsetParent;`);
}

// Owns the X clipboard with text while fn runs.
export async function withClipboard(textValue, fn) {
  const owner = spawn(process.env.QUOR_DRAG_SOURCE, ['--clipboard', textValue], { stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    await new Promise((resolve, reject) => {
      owner.stdout.on('data', (d) => String(d).includes('ready') && resolve());
      owner.once('exit', () => reject(new Error('the clipboard owner ended early')));
    });
    await fn();
  } finally {
    owner.kill();
  }
}

export async function applyEdits(session) {
  await click(session, '[data-tooltip="tooltip-sql-update"]');
}

// Sets a select or a text field of the open dialog as a user's change does.
export const setField = (session, selector, value, index = 0) =>
  session.execute(
    `const el = document.querySelectorAll('.modal.show ' + arguments[0])[arguments[2]];
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
     el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
    [selector, value, index]);
export const pressInDialog = async (session, label) => {
  const found = await session.execute(
    `const b = [...document.querySelectorAll('.modal.show button')].find((b) => b.textContent.trim() === arguments[0]);
     if (b) b.click(); return !!b;`, [label]);
  assert.ok(found, `no button "${label}"`);
};

// The sort and filter dialog of the column headed `header`: order, type and
// one condition [operator, value] or none.
export async function sortFilter(session, header, order, type, condition) {
  // A load still under way would build the grid, and its header, anew.
  await session.waitFor("return !document.querySelector('.loading-overlay')");
  await idle(session);
  await session.waitFor("return !document.querySelector('.loading-overlay')");
  // The header's button, pressed again while a grid built meanwhile lost the press.
  const shown = "return !!document.querySelector('.modal.show.sort-filter-dialog .modal-footer')";
  for (let attempt = 0; ; attempt++) {
    // The header drawn on top (a grid of few rows may draw it in its main table only).
    await session.waitFor(
      `const all = [...document.querySelectorAll('.ht_clone_top thead th'), ...document.querySelectorAll('.sheet-grid .ht_master thead th')];
       const th = all.find((t) => t.querySelector('.colHeader')?.textContent === arguments[0] && t.querySelector('button.mx-2'));
       if (th) th.querySelector('button.mx-2').click(); return !!th;`, [header]);
    try {
      await session.waitFor(shown, [], 5000);
      break;
    } catch (e) {
      if (attempt >= 3) throw e;
    }
  }
  await setField(session, '#sort-order', order);
  if (order !== 'none') await setField(session, '#sort-type', type);
  if (condition) {
    await pressInDialog(session, '最初の条件を追加');
    await setField(session, '.condition-operator', condition[0]);
    await setField(session, '.condition-value', condition[1]);
  }
  await pressInDialog(session, '適用');
  await session.waitFor("return !document.querySelector('.modal')");
}
