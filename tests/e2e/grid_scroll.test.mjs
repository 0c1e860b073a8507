// End-to-end tests of what a user can reach in the grids: the sheet grid and
// the console's result grid scroll inside the window by wheel and keys, show
// both scroll bars, follow a tab switch, a page-size change and a window
// resize, draw line breaks inside cells, and the page-size menu's items can be
// clicked where a hand would click them. All input is real X input (xdotool).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { idle, inputHandled, saveScreenshot, settled, sleep, startApp, stopApp, xdotool } from './util.mjs';
import { VIEW } from './grid_input.mjs';

process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const dir = mkdtempSync('/tmp/csv-quor-e2e-scroll-');
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// A CSV file of rows x cols cells "r<row>c<col>"; row 3's second cell holds a line break.
function csvFile(name, rows, cols) {
  const lines = [];
  for (let r = 1; r <= rows; r++) {
    lines.push(Array.from({ length: cols }, (_, c) => (r === 3 && c === 1 ? `"line${r}a\nline${r}b"` : `r${r}c${c + 1}`)).join(','));
  }
  const path = join(dir, name);
  writeFileSync(path, lines.join('\n'));
  return path;
}

// In the page: `seen(td)` tells whether a grid cell is drawn, lies inside its
// scroll holder's visible area (scroll bars excluded) and is not covered.
const SEEN = `
  const seen = (td) => {
    if (!td) return { drawn: false };
    const holder = td.closest('.wtHolder');
    const h = holder.getBoundingClientRect();
    const r = td.getBoundingClientRect();
    const inside = r.top >= h.top - 1 && r.left >= h.left - 1 &&
      r.bottom <= h.top + holder.clientHeight + 1 && r.right <= h.left + holder.clientWidth + 1;
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return { drawn: true, inside, covered: !hit || !(hit === td || td.contains(hit)), text: td.textContent };
  };`;

// In the page: the number of text lines drawn in an element.
const LINES = `
  const lineCount = (e) => {
    const range = document.createRange();
    range.selectNodeContents(e);
    return new Set(Array.from(range.getClientRects(), (r) => Math.round(r.top))).size;
  };`;

// In the page: the sizes of the scroll holder of `root` (a grid's root element).
const HOLDER = `
  const holderOf = (root) => {
    const h = root.querySelector('.ht_master .wtHolder');
    const r = h.getBoundingClientRect();
    return { client: [h.clientWidth, h.clientHeight], offset: [h.offsetWidth, h.offsetHeight], scroll: h.scrollHeight,
             top: h.scrollTop, rect: [r.left, r.top, r.right, r.bottom], root: root.style.height };
  };`;

// The real pointer in page coordinates of one X window. Where the page starts
// on the screen is learnt from the positions the page itself sees.
class Pointer {
  constructor(session, window) {
    this.session = session;
    this.window = window;
    this.shift = [0, 0];
  }

  async origin() {
    const [, x, y] = (await xdotool('getwindowgeometry', this.window)).match(/Position: (-?\d+),(-?\d+)/).map(Number);
    return [x + this.shift[0], y + this.shift[1]];
  }

  // Moves there in a few steps, as a hand does, and waits until the page saw it.
  async moveTo(x, y, steps = 6) {
    await this.session.execute(`if (!window.__e2eListening) { window.__e2eListening = true;
      window.addEventListener('mousemove', (e) => { window.__e2ePointer = [e.clientX, e.clientY]; }, true); }`);
    const [fx, fy] = (await xdotool('getmouselocation')).match(/x:(-?\d+) y:(-?\d+)/).slice(1).map(Number);
    for (let attempt = 0; attempt < 3; attempt++) {
      const [ox, oy] = await this.origin();
      const [tx, ty] = [Math.round(ox + x), Math.round(oy + y)];
      // The last step ends 2 px short, so the final move is a move.
      const path = [];
      for (let i = 1; i < steps; i++) {
        path.push('mousemove', String(Math.round(fx + ((tx + 2 - fx) * i) / (steps - 1))), String(Math.round(fy + ((ty + 2 - fy) * i) / (steps - 1))), 'sleep', '0.02');
      }
      // The position counts once the page has seen the steps' own events,
      // then the last move and nothing after it.
      await inputHandled(this.session, ...path);
      await this.session.execute('window.__e2ePointer = null;');
      await inputHandled(this.session, 'mousemove', String(tx), String(ty));
      const at = await this.session.waitFor('return window.__e2ePointer;', [], 10_000);
      const miss = [Math.round(x) - at[0], Math.round(y) - at[1]];
      if (miss[0] === 0 && miss[1] === 0) return;
      this.shift = [this.shift[0] + miss[0], this.shift[1] + miss[1]];
    }
    throw new Error(`the pointer does not reach ${x},${y}`);
  }

  async click(x, y) {
    await this.moveTo(x, y);
    await xdotool('click', '1');
  }
}

// Turns the wheel (button 5 down, 4 up) over the pointer until `check` (a
// script answering {ok}) holds; answers its last answer.
async function wheelUntil(session, check, args, button = '5', rounds = 120) {
  let last;
  for (let i = 0; i < rounds; i++) {
    last = await session.execute(check, args);
    if (last.ok) return last;
    await xdotool('click', '--repeat', '10', '--delay', '10', button);
    await sleep(60);
  }
  return last;
}

const centre = (rect) => [(rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2];
const rectOf = (session, css) =>
  session.execute(`const e = document.querySelector(arguments[0]); if (!e) return null;
    const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];`, [css]);

function waitRows(session, rows, timeoutMs = 20_000) {
  return session.waitFor(
    `${VIEW} return !!g && !g.isDestroyed && g.countRows() === arguments[0] && !document.querySelector('.loading-overlay');`,
    [rows],
    timeoutMs,
  );
}

// The sheet grid's cell (row, col) as `seen` judges it, with the selection.
const sheetCell = `${VIEW} ${SEEN} const s = seen(g.getCell(arguments[0], arguments[1]));
  return { ...s, ok: s.drawn && s.inside && !s.covered, selected: g.getSelectedLast() };`;
// Waits until the sheet grid's cell (row, col) is in view.
const waitSeen = (session, row, col) =>
  session.waitFor(`const a = (() => { ${sheetCell} })(); return a.ok ? a : null;`, [row, col]).catch(async (e) => {
    throw new Error(`cell ${row},${col} not in view: ${JSON.stringify(await session.execute(sheetCell, [row, col]))} (${e.message})`);
  });
const sheetHolder = (session) => session.execute(`${VIEW} ${HOLDER} return { ...holderOf(g.rootElement),
  box: document.querySelector('.sheet-grid').clientHeight, strip: document.querySelector('.sheet-tab-nav-wrapper').getBoundingClientRect().top,
  window: [innerWidth, innerHeight] };`);

// The grid fills its box at a pixel height, scrolls inside it and shows both bars.
function assertScrolls(h) {
  assert.equal(h.root, `${h.box}px`, 'the grid root has its box\'s height in pixels');
  assert.ok(h.client[1] < h.scroll, `the holder scrolls (${h.client[1]} of ${h.scroll})`);
  assert.ok(h.client[0] < h.offset[0] && h.client[1] < h.offset[1], `both scroll bars take room: ${h.client} in ${h.offset}`);
  assert.ok(h.rect[3] <= h.strip + 0.5 && h.rect[2] <= h.window[0] + 0.5, `the holder lies inside the window above the tab strip: ${h.rect}`);
}

async function mainWindow() {
  return (await xdotool('search', '--onlyvisible', '--name', '^CSV Quor v[0-9.]*$')).split('\n')[0];
}

describe('grid scrolling', { timeout: 300_000 }, () => {
  describe('a 1,500-row file in a maximized window', () => {
    let app;
    let session;
    let pointer;
    before(async () => {
      app = await startApp([csvFile('rows1500.csv', 1500, 10), csvFile('second.csv', 200, 3)]);
      session = app.session;
      await session.cmd('POST', '/window/maximize', {});
      await session.waitFor('return window.innerWidth > 1200 && window.innerHeight > 900;');
      pointer = new Pointer(session, await mainWindow());
      // The sheet of 1,500 rows is shown, whichever file answered first.
      await session.waitFor("return document.querySelectorAll('.sheet-tab-nav .nav-link').length === 2;");
      await session.waitFor(`${VIEW} return !!g && g.countRows() > 1;`);
      if ((await session.execute(`${VIEW} return g.countRows();`)) !== 1000) {
        await pointer.click(...centre(await rectOf(session, '.sheet-tab-nav .nav-item:first-child .nav-link')));
      }
      // Both imports ended and the page reloaded after the end.
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 30_000);
      await idle(session);
      await waitRows(session, 1000);
      await session.waitFor(`${VIEW} return g.rootElement.style.height === document.querySelector('.sheet-grid').clientHeight + 'px';`);
    });
    after(() => stopApp(app));

    test('the first screen: the grid scrolls inside the window, both bars shown, a line break drawn', async () => {
      assertScrolls(await sheetHolder(session));
      const cell = await session.execute(`${VIEW} ${LINES}
        const td = g.getCell(2, 1), th = g.rootElement.querySelector('.ht_clone_left tbody tr:nth-child(3) th');
        return { text: td.textContent, lines: lineCount(td), height: td.offsetHeight,
                 header: th.offsetHeight, plain: g.getCell(3, 1).offsetHeight };`);
      assert.equal(cell.text, 'line3a\nline3b');
      assert.equal(cell.lines, 2, 'the cell is drawn on two lines');
      assert.ok(cell.height > 1.5 * cell.plain, `its row grew: ${cell.height} against ${cell.plain}`);
      assert.equal(cell.header, cell.height, 'its row header grew with it');
      await saveScreenshot(session, 'grid-first-screen.png');
    });

    test('the wheel over the grid brings row 1,000 into view', async () => {
      const box = (await sheetHolder(session)).rect;
      await pointer.moveTo((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
      const first = await wheelUntil(session, `${VIEW} return { ok: g.rootElement.querySelector('.ht_master .wtHolder').scrollTop > 2000 };`, [], '5', 20);
      assert.ok(first.ok, 'the wheel scrolls the grid');
      await saveScreenshot(session, 'grid-wheel-midway.png');
      const last = await wheelUntil(session, sheetCell, [999, 0]);
      assert.deepEqual([last.ok, last.text], [true, 'r1000c1'], JSON.stringify(last));
      await settled(session);
      await saveScreenshot(session, 'grid-wheel-row-1000.png');
    });

    test('Ctrl+End from A1 shows row 1,000', async () => {
      await session.execute(`${VIEW} g.rootElement.querySelector('.ht_master .wtHolder').scrollTop = 0;`);
      const a1 = await session.waitFor(`${VIEW} const td = g.getCell(0, 0); if (!td) return null;
        const r = td.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];`);
      await pointer.click(...centre(a1));
      await session.waitFor(`${VIEW} const s = g.getSelectedLast(); return !!s && s[0] === 0 && s[1] === 0;`);
      await xdotool('key', 'ctrl+End');
      const end = await waitSeen(session, 999, 0);
      assert.deepEqual([end.text, end.selected.slice(0, 2)], ['r1000c1', [999, 0]]);
      // The cell left behind is no longer selected: one cell, and the figures say so.
      assert.deepEqual(await session.execute(`${VIEW} return g.getSelected();`), [[999, 0, 999, 0]]);
      await session.waitFor("return document.querySelector('.status-figures').textContent === '個数: 1';");
      await xdotool('key', 'ctrl+Home');
      await session.waitFor(`${VIEW} const s = g.getSelected(); return s.length === 1 && s[0].join() === '0,0,0,0';`);
    });

    test('after a tab switch the other sheet and then this one again scroll inside the window', async () => {
      await pointer.click(...centre(await rectOf(session, '.sheet-tab-nav .nav-item:nth-child(2) .nav-link')));
      await waitRows(session, 200);
      await session.waitFor(`${VIEW} return g.rootElement.style.height === document.querySelector('.sheet-grid').clientHeight + 'px';`);
      assertScrolls(await sheetHolder(session));
      const box = (await sheetHolder(session)).rect;
      await pointer.moveTo((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
      const last = await wheelUntil(session, sheetCell, [199, 0]);
      assert.deepEqual([last.ok, last.text], [true, 'r200c1'], JSON.stringify(last));

      await pointer.click(...centre(await rectOf(session, '.sheet-tab-nav .nav-item:first-child .nav-link')));
      await waitRows(session, 1000);
      await session.waitFor(`${VIEW} return g.rootElement.style.height === document.querySelector('.sheet-grid').clientHeight + 'px';`);
      assertScrolls(await sheetHolder(session));
      await pointer.moveTo((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
      // The sheet may come back scrolled to its selection (row 1,000): wheel away from the end it is at.
      const scrollTop = `${VIEW} return g.rootElement.querySelector('.ht_master .wtHolder').scrollTop;`;
      const from = await session.execute(scrollTop);
      const moved = await wheelUntil(session, `const t = (() => { ${scrollTop} })(); return { ok: Math.abs(t - arguments[0]) > 1000, t };`,
        [from], from > 1000 ? '4' : '5');
      assert.ok(moved.ok, `the wheel scrolls the sheet shown again: from ${from} to ${moved.t}`);
    });

    test('the sheet menu opens upwards with its tooltip off the menu; its items choose the sheet', async () => {
      const tip = "return Array.from(document.querySelectorAll('.tooltip')).some((t) => t.textContent === 'シート切り替え');";
      for (const [index, rows] of [[1, 200], [0, 1000]]) {
        await pointer.moveTo(...centre(await rectOf(session, '.sheet-menu .dropdown-toggle')));
        await session.waitFor(tip, [], 5000);
        await xdotool('click', '1');
        await session.waitFor("return !!document.querySelector('.sheet-menu .dropdown-menu.show');");
        const item = await session.execute(
          `const e = document.querySelectorAll('.sheet-menu .dropdown-menu.show .dropdown-item')[arguments[0]];
           const r = e.getBoundingClientRect(); return { text: e.textContent, rect: [r.left, r.top, r.right, r.bottom] };`,
          [index],
        );
        const [x, y] = centre(item.rect);
        await pointer.moveTo(x, y);
        await settled(session);
        const under = await session.execute(`const tip = (() => { ${tip} })();
          const e = document.elementFromPoint(arguments[0], arguments[1]); return { tip, item: e && e.closest('.dropdown-item') ? e.closest('.dropdown-item').textContent : null };`, [x, y]);
        assert.deepEqual(under, { tip: false, item: item.text });
        await xdotool('click', '1');
        await waitRows(session, rows);
      }
    });

    test('every page-size item, clicked at its centre, sets the page size; the tooltip stays off the open menu', async () => {
      const choices = [['100 件', 100], ['500 件', 500], ['1,000 件', 1000], ['5,000 件', 5000], ['10,000 件', 10000], ['50,000 件', 50000], ['全て', 0]];
      const tooltip = "return !!document.querySelector('#tooltip-pagination-count');";
      for (const [index, [label, size]] of choices.entries()) {
        await pointer.moveTo(...centre(await rectOf(session, '#limit-dropdown')));
        await session.waitFor(tooltip, [], 5000);
        await xdotool('click', '1');
        await session.waitFor("return !!document.querySelector('.dropdown-menu.show');");
        await session.waitFor(`return !document.querySelector('#tooltip-pagination-count');`, [], 5000).catch(() => {
          throw new Error(`the tooltip stays while the menu is open (${label})`);
        });
        const item = await session.execute(
          `const e = Array.from(document.querySelectorAll('.dropdown-menu.show .dropdown-item'))[arguments[0]];
           const r = e.getBoundingClientRect(); return { text: e.textContent, rect: [r.left, r.top, r.right, r.bottom] };`,
          [index],
        );
        assert.equal(item.text, label);
        const [x, y] = centre(item.rect);
        await pointer.moveTo(x, y);
        await settled(session); // a tooltip shown on hover would be there now
        const under = await session.execute(`${tooltip.replace('return ', 'const tip = ')}
          const e = document.elementFromPoint(arguments[0], arguments[1]); return { tip, item: e && e.closest('.dropdown-item') ? e.closest('.dropdown-item').textContent : null };`, [x, y]);
        assert.deepEqual(under, { tip: false, item: label }, `the pointer is on ${label}, nothing over it`);
        if (index === 0) await saveScreenshot(session, 'grid-page-size-menu.png');
        const reloads = (await session.execute(`${VIEW} window.__e2eGrid = g; return v.page().pageSize;`)) !== size;
        await xdotool('click', '1');
        await session.waitFor(`${VIEW} return v.page().pageSize === arguments[0] && !document.querySelector('.dropdown-menu.show')
          && (!arguments[1] || g !== window.__e2eGrid);`, [size, reloads], 20_000);
        await waitRows(session, size === 0 ? 1500 : Math.min(size, 1500));
        assert.equal(await session.execute("return document.querySelector('#limit-dropdown').textContent;"), label);
        await session.waitFor(`${VIEW} return g.rootElement.style.height === document.querySelector('.sheet-grid').clientHeight + 'px';`);
      }
      assertScrolls(await sheetHolder(session));
    });

    test('with "全て", Ctrl+End shows row 1,500', async () => {
      assert.equal((await session.execute(`${VIEW} return v.page().pageSize;`)), 0);
      await session.execute(`${VIEW} g.rootElement.querySelector('.ht_master .wtHolder').scrollTop = 0;`);
      const a1 = await session.waitFor(`${VIEW} const td = g.getCell(0, 0); if (!td) return null;
        const r = td.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];`);
      await pointer.click(...centre(a1));
      await session.waitFor(`${VIEW} const s = g.getSelectedLast(); return !!s && s[0] === 0 && s[1] === 0;`);
      await xdotool('key', 'ctrl+End');
      const end = await waitSeen(session, 1499, 0);
      assert.equal(end.text, 'r1500c1');
      await settled(session);
      await saveScreenshot(session, 'grid-all-rows-end.png');
    });

    test('after a resize of the window to 800 x 480 the last row is still reachable', async () => {
      await session.cmd('POST', '/window/rect', { width: 800, height: 480 });
      await session.waitFor('return window.innerWidth === 800 && window.innerHeight === 480;');
      await session.waitFor(`${VIEW} return g.rootElement.style.height === document.querySelector('.sheet-grid').clientHeight + 'px';`);
      assertScrolls(await sheetHolder(session));
      await session.execute(`${VIEW} g.rootElement.querySelector('.ht_master .wtHolder').scrollTop = 0;`);
      const a1 = await session.waitFor(`${VIEW} const td = g.getCell(0, 0); if (!td) return null;
        const r = td.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];`);
      await pointer.click(...centre(a1));
      await session.waitFor(`${VIEW} const s = g.getSelectedLast(); return !!s && s[0] === 0 && s[1] === 0;`);
      await saveScreenshot(session, 'grid-small-window.png');
      await xdotool('key', 'ctrl+End');
      const end = await waitSeen(session, 1499, 0);
      assert.equal(end.text, 'r1500c1');
      await settled(session);
      await saveScreenshot(session, 'grid-small-window-end.png');
    });
  });

  describe("the console's result grid", () => {
    let app;
    let session;
    before(async () => {
      const file = join(dir, 'tiny.csv');
      writeFileSync(file, '1,2\n3,4');
      app = await startApp([file]);
      session = app.session;
      await waitRows(session, 2);
    });
    after(() => stopApp(app));

    test('a result of 300 rows scrolls to its last row by wheel; a line break is drawn', async () => {
      const main = await session.windowHandle();
      await session.execute(`document.querySelector('[data-tooltip="tooltip-sql-exec"]').click();`);
      let handle;
      for (let i = 0; i < 200 && !handle; i++) {
        handle = (await session.windowHandles()).find((h) => h !== main);
        if (!handle) await sleep(100);
      }
      assert.ok(handle, 'the console window opened');
      const consoleWindow = (await xdotool('search', '--sync', '--onlyvisible', '--name', 'SQL Editor$')).split('\n')[0];
      await session.switchToWindow(handle);
      await session.waitFor("return !!document.querySelector('.monaco-editor textarea');");
      // Typed with xdotool: WebDriver's keys arrive without Shift.
      const query = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) SELECT i, CASE i WHEN 1 THEN 'a' || char(10) || 'b' ELSE 'x' END FROM n";
      for (let attempt = 0; attempt < 20 && (await xdotool('getactivewindow').catch(() => '')) !== consoleWindow; attempt++) {
        await xdotool('windowactivate', '--sync', consoleWindow).catch(() => {});
        await sleep(150);
      }
      await session.waitFor(`const t = document.querySelector('.monaco-editor textarea'); t.focus(); return document.activeElement === t;`);
      await xdotool('type', '--delay', '15', query);
      await session.waitFor("return document.querySelector('.monaco-editor .view-lines').textContent.replace(/\u00a0/g, ' ') === arguments[0];", [query]);
      const run = await session.cmd('POST', '/element', { using: 'xpath', value: "//button[contains(., '実行')]" });
      await session.waitFor("return !Array.from(document.querySelectorAll('button')).find((b) => b.textContent.includes('実行')).disabled;");
      await session.cmd('POST', `/element/${run[ELEMENT]}/click`, {});
      await session.waitFor("return !!document.querySelector('.tab-pane.active .query-result-grid .ht_master tbody tr') && !document.querySelector('.loading-overlay');");
      const grid = `${HOLDER} const root = document.querySelector('.tab-pane.active .query-result-grid .handsontable');`;
      await session.waitFor(`${grid} return root.style.height === root.parentElement.clientHeight + 'px';`);
      const h = await session.execute(`${grid} return { ...holderOf(root), window: innerHeight };`);
      assert.ok(h.client[1] < h.scroll, `the result scrolls (${h.client[1]} of ${h.scroll})`);
      assert.ok(h.client[0] < h.offset[0] && h.client[1] < h.offset[1], `both scroll bars take room: ${h.client} in ${h.offset}`);
      assert.ok(h.rect[3] <= h.window + 0.5, `the holder ends inside the window: ${h.rect}`);
      const first = await session.execute(`${LINES} const td = document.querySelector('.tab-pane.active .query-result-grid .ht_master tbody tr:first-child td:nth-of-type(2)');
        return [td.textContent, lineCount(td)];`);
      assert.deepEqual(first, ['a\nb', 2], 'the line break is drawn');
      await saveScreenshot(session, 'grid-console-result.png');

      const pointer = new Pointer(session, consoleWindow);
      await pointer.moveTo(...centre(h.rect));
      const row300 = `${SEEN} const tr = Array.from(document.querySelectorAll('.tab-pane.active .query-result-grid .ht_master tbody tr'))
        .find((r) => r.querySelector('td') && r.querySelector('td').textContent === '300');
        const s = seen(tr ? tr.querySelector('td') : null); return { ...s, ok: s.drawn && s.inside && !s.covered };`;
      const last = await wheelUntil(session, row300, []);
      assert.equal(last.ok, true, JSON.stringify(last));
      await settled(session);
      await saveScreenshot(session, 'grid-console-last-row.png');
    });
  });
});
