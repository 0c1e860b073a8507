// End-to-end tests of the sheet view's dialogs: sort and filter, advanced
// settings (display names, hidden columns, the table's rename) and the CSV
// export through the save dialog, driven through the toolbar and the column
// headers of the real program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pressInDialog, saveScreenshot, sleep, startApp, stopApp, windowCentre, xdotool } from './util.mjs';

// The first line names the columns; no value holds a comma, a double quote or
// a line break, so quoting rules beyond "every value or none" do not matter.
const SALES = ['name,price,note', 'apple,120,赤い', 'banana,80,黄色', "O'Neil,1500,人名", 'durian,300,とげ', 'mango,95,橙'];
const OTHER = ['x,y', '1,2'];
const ROWS = SALES.map((line) => line.split(','));

// Shift_JIS bytes of the non-ASCII texts of SALES.
const SHIFT_JIS = { 赤い: '90d482a2', 黄色: '89a99046', 人名: '906c96bc', とげ: '82c682b0', 橙: '9ef2' };
const shiftJis = (text) => Buffer.from(text.replace(/[^\x00-\x7f]+/g, (w) => Buffer.from(SHIFT_JIS[w], 'hex').toString('latin1')), 'latin1');

// The save dialog has no title of its own; GTK names it after the program.
const SAVE_DIALOG = 'csv-quor';

describe('the sheet view dialogs', { timeout: 600_000 }, () => {
  const dir = mkdtempSync('/tmp/csv-quor-e2e-dialogs-');
  let app;
  let s;

  const view = (script, args = []) => s.execute(`const v = window.__quorSheetView; ${script}`, args);
  const gridRows = () => view('return v.grid().getData()');
  const headers = () => s.execute(`return [...document.querySelectorAll('.ht_clone_top thead th')].filter((t) => t.querySelector('button.mx-2')).map((t) => t.querySelector('.colHeader').textContent)`);
  const rangeText = () => s.execute(`return document.querySelector('.sheet-range').textContent`);

  // Waits for the grid to show these rows (after a load in the next frame).
  const waitForRows = (rows) =>
    s.waitFor(`const v = window.__quorSheetView; const g = v && v.grid();
      return !!g && JSON.stringify(g.getData()) === arguments[0] && !document.querySelector('.loading-overlay');`,
      [JSON.stringify(rows)]).catch(async (e) => {
      assert.deepEqual(await gridRows(), rows, String(e));
    });

  const waitForModal = (cls) => s.waitFor(`return !!document.querySelector('.modal.show.${cls} .modal-footer')`);
  const waitModalGone = () => s.waitFor(`return !document.querySelector('.modal')`);

  // Clicks the button of the open dialog whose text is `text`.
  const press = async (text) => {
    const found = await s.execute(
      `const b = [...document.querySelectorAll('.modal.show button')].find((b) => b.textContent.trim() === arguments[0]);
       if (b) b.click(); return !!b;`, [text]);
    assert.ok(found, `no button "${text}"`);
  };
  const toolbar = (tooltip) => s.execute(`document.querySelector('button[data-tooltip="${tooltip}"]').click()`);

  // Sets a select or a text field of the open dialog as a user's change does.
  const setField = (selector, value, index = 0) =>
    s.execute(
      `const el = document.querySelectorAll('.modal.show ' + arguments[0])[arguments[2]];
       const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
       el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
      [selector, value, index]);
  const toggle = (selector, index = 0) =>
    s.execute(`document.querySelectorAll('.modal.show ' + arguments[0])[arguments[1]].click()`, [selector, index]);

  const openSortFilter = async (header) => {
    const found = await s.execute(
      `const th = [...document.querySelectorAll('.ht_clone_top thead th')].find((t) => t.querySelector('.colHeader')?.textContent === arguments[0]);
       if (th) th.querySelector('button.mx-2').click(); return !!th;`, [header]);
    assert.ok(found, `no column header "${header}"`);
    await waitForModal('sort-filter-dialog');
  };

  // Sort order, sort type and conditions [operator, value, compareType?] of one column.
  const sortFilter = async (header, order, type, conditions = []) => {
    await openSortFilter(header);
    await setField('#sort-order', order);
    if (order !== 'none') await setField('#sort-type', type);
    for (const [i, [operator, value, compare]] of conditions.entries()) {
      await press(i === 0 ? '最初の条件を追加' : '条件を追加');
      await setField('.condition-operator', operator, i);
      await setField('.condition-value', value, i);
      if (compare) await setField('.condition-compare', compare, i);
    }
    await press('適用');
    await waitModalGone();
  };

  const openAdvanced = async () => {
    await toolbar('tooltip-csv-options');
    await waitForModal('advanced-settings-dialog');
  };

  // Answers the save dialog with `path` (typed into its name field), or cancels it.
  const answerSaveDialog = async (path) => {
    if (path === null) return pressInDialog(SAVE_DIALOG, 'Escape');
    const dialog = (await xdotool('search', '--sync', '--onlyvisible', '--name', `^${SAVE_DIALOG}$`)).split('\n')[0];
    for (let attempt = 0; attempt < 20 && (await xdotool('getactivewindow').catch(() => '')) !== dialog; attempt++) {
      await xdotool('windowactivate', '--sync', dialog).catch(() => {});
      await sleep(300);
    }
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('type', '--delay', '10', path);
    await sleep(200);
    await xdotool('key', 'Return');
  };

  // Runs the export dialog with its switches set, saves to `file`, and
  // answers the file's bytes once written.
  const exportTo = async (file, setUp = async () => {}, shot) => {
    await toolbar('tooltip-file-export');
    await waitForModal('export-dialog');
    await setUp();
    if (shot) {
      await sleep(400);
      await saveScreenshot(s, shot);
    }
    await press('エクスポート');
    await waitModalGone();
    await answerSaveDialog(file);
    if (file === null) return null;
    const deadline = Date.now() + 20_000;
    while (!existsSync(file) && Date.now() < deadline) await sleep(100);
    await sleep(500);
    return readFileSync(file);
  };

  before(async () => {
    writeFileSync(join(dir, 'sales.csv'), SALES.join('\n'));
    writeFileSync(join(dir, 'other.csv'), OTHER.join('\n'));
    app = await startApp([join(dir, 'sales.csv'), join(dir, 'other.csv')]);
    s = app.session;
    await waitForRows(ROWS);
  });

  after(() => stopApp(app));

  test('the header row names the columns; a hidden column is neither requested nor shown', async () => {
    assert.deepEqual(await headers(), ['A', 'B', 'C']);
    await openAdvanced();
    await press('ヘッダー行をカラム名に設定');
    await toggle('.column-enable input', 2);
    assert.deepEqual(
      await s.execute(`return [...document.querySelectorAll('.modal.show .column-name')].map((e) => [e.value, e.disabled])`),
      [['name', false], ['price', false], ['note', true]],
    );
    assert.equal(await s.execute(`return document.querySelector('.modal.show .shown-count').textContent`), '2 / 3 列表示中');
    assert.deepEqual(
      await s.execute(`return [...document.querySelectorAll('.modal.show .column-row')].map((r) => [...r.children].slice(2).map((c) => c.textContent))`),
      [['col_1', 'col_1_real', 'col_1_date'], ['col_2', 'col_2_real', 'col_2_date'], ['col_3', 'col_3_real', 'col_3_date']],
    );
    await sleep(400); await saveScreenshot(s, 'dialog-advanced-settings.png');
    await press('適用');
    await waitModalGone();
    await waitForRows(ROWS.map((r) => r.slice(0, 2)));
    assert.deepEqual(await headers(), ['name', 'price']);
    // The engine's answer holds only the requested columns.
    assert.deepEqual(await view('return v.grid().getSourceDataAtRow(0)'), ['name', 'price']);
  });

  test('cancelling the advanced settings changes nothing', async () => {
    await openAdvanced();
    await toggle('.column-enable input', 0);
    await setField('.column-name', 'changed', 1);
    await press('キャンセル');
    await waitModalGone();
    await openAdvanced();
    assert.deepEqual(
      await s.execute(`return [...document.querySelectorAll('.modal.show .column-enable input')].map((e) => e.checked)`),
      [true, true, false],
    );
    assert.equal(await s.execute(`return document.querySelectorAll('.modal.show .column-name')[1].value`), 'price');
    await press('キャンセル');
    await waitModalGone();
    assert.deepEqual(await headers(), ['name', 'price']);
  });

  test('a descending numeric sort puts the largest value first and marks the header', async () => {
    await openSortFilter('price');
    await setField('#sort-order', 'desc');
    await setField('#sort-type', 'real');
    await sleep(400); await saveScreenshot(s, 'dialog-sort-filter-sort.png');
    await press('適用');
    await waitModalGone();
    // The header line's price is no number: NULL comes last when descending.
    const byPrice = ['O\'Neil', 'durian', 'apple', 'mango', 'banana', 'name'];
    await waitForRows(byPrice.map((n) => ROWS.find((r) => r[0] === n).slice(0, 2)));
    const marks = await s.execute(`return [...document.querySelectorAll('.ht_clone_top thead th')].filter((t) => t.querySelector('button.mx-2'))
      .map((t) => t.querySelector('button.btn.p-0:not(.mx-2) svg')?.getAttribute('data-icon') ?? null)`);
    assert.deepEqual(marks, [null, 'sort-down']);
    // The same order as text: "price" > "95" > "80" > "300" > "1500" > "120".
    await sortFilter('price', 'desc', 'string');
    await waitForRows(['name', 'mango', 'banana', 'durian', 'O\'Neil', 'apple'].map((n) => ROWS.find((r) => r[0] === n).slice(0, 2)));
  });

  test('a LIKE filter and a numeric ">" filter narrow the rows', async () => {
    const range = await rangeText();
    // "並べ替えなし" on another column: the sheet comes back in sheet order.
    await sortFilter('name', 'none', 'string', [['LIKE', 'AN']]);
    await waitForRows([ROWS[2], ROWS[4], ROWS[5]].map((r) => r.slice(0, 2)));
    assert.notEqual(await rangeText(), range);
    await openSortFilter('price');
    await press('最初の条件を追加');
    await setField('.condition-operator', '>');
    await setField('.condition-value', '100 yen');
    await press('条件を追加');
    await sleep(400); await saveScreenshot(s, 'dialog-sort-filter-conditions.png');
    await s.execute(`document.querySelectorAll('.modal.show .condition-remove')[1].click()`);
    await press('適用');
    await waitModalGone();
    await waitForRows([ROWS[4].slice(0, 2)]);
    assert.deepEqual(await view('return v.page().settings.map((c) => c.filters ?? [])'), [
      [{ operator: 'LIKE', value: 'AN' }], [{ operator: '>', value: '100 yen' }], [],
    ]);
  });

  test('a value with a single quote filters as typed; "並べ替えなし" on the sorted column removes its sort', async () => {
    await sortFilter('price', 'none', 'string');
    await sortFilter('name', 'none', 'string', [['=', "O'Neil"]]);
    await waitForRows([ROWS[3].slice(0, 2)]);
    await sortFilter('name', 'asc', 'string', [['LIKE', "'n"]]);
    await waitForRows([ROWS[3].slice(0, 2)]);
    // Sorted ascending, the sheet would start with O'Neil.
    await sortFilter('name', 'none', 'string');
    await waitForRows(ROWS.map((r) => r.slice(0, 2)));
    assert.deepEqual(await view('return v.page().settings.map((c) => c.sorting ?? null)'), [null, null, null]);
  });

  test('an export with the defaults: every row of the shown columns, UTF-8 with BOM, CR LF, quoted', async () => {
    await sortFilter('price', 'desc', 'real', [['>', '100']]);
    await waitForRows([ROWS[3], ROWS[4], ROWS[1]].map((r) => r.slice(0, 2)));
    const file = join(dir, 'defaults.csv');
    const bytes = await exportTo(file, async () => {}, 'dialog-export.png');
    const body = SALES.map((l) => l.split(',').slice(0, 2).map((v) => `"${v}"`).join(',') + '\r\n').join('');
    assert.deepEqual(bytes, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(body)]));
    // "emit-finish" hides the notice, even when it came before the command's answer.
    await s.waitFor(`return !document.querySelector('.export-notice')`);
    await sleep(500);
    assert.equal(await s.execute(`return !!document.querySelector('.export-notice')`), false);
  });

  test('an export in Shift_JIS with LF, unquoted, the page only, the hidden column shown again', async () => {
    await openAdvanced();
    await toggle('.column-enable input', 2);
    await press('適用');
    await waitModalGone();
    await sortFilter('price', 'none', 'string');
    await waitForRows(ROWS);
    const file = join(dir, 'sjis.csv');
    const bytes = await exportTo(file, async () => {
      await setField('#export-encoding', 'Shift-JIS');
      assert.equal(await s.execute(`return !!document.querySelector('#bom-switch')`), false);
      await setField('#export-line-ending', '\\n');
      await toggle('#quote-switch');
      await toggle('#all-switch');
      assert.match(await s.execute(`return document.querySelector('#all-switch').closest('.card').textContent`), /現在表示中のデータのみ出力/);
    }, 'dialog-export-shift-jis.png');
    assert.deepEqual(bytes, shiftJis(SALES.map((l) => `${l}\n`).join('')));
  });

  test('the export dialog keeps its choices; cancelling the save dialog writes nothing', async () => {
    const before = readdirSync(dir).sort();
    await exportTo(null, async () => {
      assert.deepEqual(
        await s.execute(`return [document.querySelector('#export-encoding').value, document.querySelector('#export-line-ending').value,
          document.querySelector('#quote-switch').checked, document.querySelector('#all-switch').checked]`),
        ['Shift-JIS', '\\n', false, false],
      );
      await setField('#export-encoding', 'UTF-8');
      assert.equal(await s.execute(`return document.querySelector('#bom-switch').checked`), true);
    });
    await sleep(1000);
    assert.deepEqual(readdirSync(dir).sort(), before);
    assert.equal(await s.execute(`return !!document.querySelector('.export-notice')`), false);
  });

  test('the export notice shows while a large export is written and goes when it ends, or when it fails', async () => {
    const table = await view('return v.page().table');
    const rows = 400_000;
    const added = await s.invoke('invoke_query_console', {
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${rows})
        INSERT INTO "${table}" (ordinal, col_1, col_2, col_3) SELECT 100 + i, 'row' || i, i, 'x' FROM n`,
    });
    assert.equal(added.ok, true, JSON.stringify(added));
    // Every change of the notice, seen by the page itself.
    await s.execute(`window.__notice = [!!document.querySelector('.export-notice')];
      new MutationObserver(() => {
        const shown = !!document.querySelector('.export-notice');
        if (window.__notice[window.__notice.length - 1] !== shown) window.__notice.push(shown);
      }).observe(document.body, { childList: true, subtree: true });`);
    try {
      const file = join(dir, 'large.csv');
      await exportTo(file, async () => {
        if (!(await s.execute(`return document.querySelector('#all-switch').checked`))) await toggle('#all-switch');
      });
      await s.waitFor(`return window.__notice.length === 3`, [], 60_000);
      assert.deepEqual(await s.execute('return window.__notice'), [false, true, false]);
      const lines = readFileSync(file, 'latin1').split('\n').length - 1;
      assert.equal(lines, SALES.length + rows);

      // Without the mark the first write comes after the answer, and a full disk refuses it.
      await s.execute(`window.__notice = [!!document.querySelector('.export-notice')];`);
      await toolbar('tooltip-file-export');
      await waitForModal('export-dialog');
      if (await s.execute(`return document.querySelector('#bom-switch').checked`)) await toggle('#bom-switch');
      await press('エクスポート');
      await waitModalGone();
      await answerSaveDialog('/dev/full');
      // GTK asks whether to replace the existing file, in a window without a title.
      await sleep(1500);
      if ((await xdotool('getwindowname', await xdotool('getactivewindow')).catch(() => null)) === '') {
        await xdotool('key', 'Return');
      }
      const failure = await s.waitFor(`return document.querySelector('.failure-notice')?.textContent ?? null`, [], 30_000);
      assert.match(failure, /^エクスポートエラーfullcannot write the file: ./);
      await s.waitFor(`return window.__notice.length === 3`, [], 30_000);
      assert.deepEqual(await s.execute('return window.__notice'), [false, true, false]);
      await sleep(300);
      await saveScreenshot(s, 'dialog-export-failed.png');
      await s.execute(`document.querySelector('.failure-notice .btn-close').click()`);
      await s.waitFor(`return !document.querySelector('.failure-notice')`);
      await toolbar('tooltip-file-export');
      await waitForModal('export-dialog');
      await toggle('#bom-switch');
      await press('キャンセル');
      await waitModalGone();
    } finally {
      await s.invoke('invoke_query_console', { query: `DELETE FROM "${table}" WHERE ordinal > 100` });
    }
  });

  test('a rename the engine rejects keeps the table; a rename that succeeds reaches the console', async () => {
    const tables = await s.invoke('invoke_query_console', {
      query: `SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'T*' ORDER BY rowid`,
    });
    assert.equal(tables.ok, true, JSON.stringify(tables));
    await openAdvanced();
    const mine = await s.execute(`return document.querySelector('#advanced-table-name').value`);
    const other = tables.value.flat().find((n) => /^T[A-Za-z0-9]{8}$/.test(n) && n !== mine);
    assert.ok(other);
    await setField('#advanced-table-name', other);
    await press('適用');
    await waitModalGone();
    await sleep(500);
    const still = await s.invoke('invoke_query_console', { query: `SELECT count(*) FROM "${mine}"` });
    assert.equal(still.ok, true, JSON.stringify(still));

    await openAdvanced();
    assert.equal(await s.execute(`return document.querySelector('#advanced-table-name').value`), mine);
    const named = JSON.stringify(await headers());
    await setField('#advanced-table-name', '売上 2026');
    await press('適用');
    await waitModalGone();
    // The view is built anew under the new name, with the headers it had.
    await s.waitFor(`const v = window.__quorSheetView; return !!v && v.page().table === '売上 2026' && JSON.stringify([...document.querySelectorAll('.ht_clone_top thead th')].filter((t) => t.querySelector('button.mx-2')).map((t) => t.querySelector('.colHeader').textContent)) === arguments[0]`, [named]);
    await waitForRows(ROWS);
    const renamed = await s.invoke('invoke_query_console', { query: 'SELECT col_1 FROM "売上 2026" ORDER BY ordinal LIMIT 2' });
    assert.equal(renamed.ok, true, JSON.stringify(renamed));
    assert.deepEqual(renamed.value.flat().slice(-2), ['name', 'apple']);
    const old = await s.invoke('invoke_query_console', { query: `SELECT count(*) FROM "${mine}"` });
    assert.equal(old.ok, false);
  });
});

describe('renaming while the import runs', { timeout: 300_000 }, () => {
  const dir = mkdtempSync('/tmp/csv-quor-e2e-rename-');
  let app;

  before(async () => {
    const big = join(dir, 'big.csv');
    const lines = [];
    for (let i = 0; i < 3_000_000; i++) lines.push(`${i},v${i % 97},w`);
    writeFileSync(big, lines.join('\n'));
    app = await startApp([big]);
  });

  after(() => stopApp(app));

  test('the table name is offered for change only once the sheet is loaded', async () => {
    const s = app.session;
    await s.waitFor(`return !!document.querySelector('button[data-tooltip="tooltip-csv-options"]') && !!document.querySelector('.sheet-tab-name .spinner')`);
    await s.execute(`document.querySelector('button[data-tooltip="tooltip-csv-options"]').click()`);
    await s.waitFor(`return !!document.querySelector('.modal.show.advanced-settings-dialog')`);
    const loading = await s.execute(`const i = document.querySelector('#advanced-table-name');
      return [i.readOnly, !!document.querySelector('.sheet-tab-name .spinner'), i.parentElement.textContent]`);
    if (loading[1]) {
      assert.equal(loading[0], true);
      assert.match(loading[2], /読み込みが終わると変更できます/);
      await sleep(400); await saveScreenshot(s, 'dialog-advanced-settings-loading.png');
      // At 800 x 600 the footer lies below the window: the wheel over the dialog
      // scrolls it into view, and the loading notice lies under the dialog:
      // "適用" takes a click at its centre.
      const main = (await xdotool('search', '--onlyvisible', '--name', '^CSV Quor')).split('\n')[0];
      const [cx, cy] = await windowCentre(main);
      await xdotool('mousemove', '--sync', String(cx), String(cy));
      const atEnd = `const m = document.querySelector('.modal.show'); return m.scrollTop + m.clientHeight >= m.scrollHeight - 1;`;
      for (let i = 0; i < 20 && !(await s.execute(atEnd)); i++) {
        await xdotool('click', '--repeat', '5', '--delay', '20', '5');
        await sleep(100);
      }
      await saveScreenshot(s, 'dialog-advanced-settings-loading-footer.png');
      const hit = await s.execute(`const b = [...document.querySelectorAll('.modal.show button')].find((b) => b.textContent.trim() === '適用');
        const r = b.getBoundingClientRect();
        const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { notice: !!document.querySelector('.toast.show'), loading: !!document.querySelector('.sheet-tab-name .spinner'),
          size: [innerWidth, innerHeight], onButton: b.contains(at), at: at && at.outerHTML.slice(0, 120) };`);
      assert.ok(hit.notice && hit.loading, JSON.stringify(hit));
      assert.ok(hit.onButton, `"適用" is covered: ${JSON.stringify(hit)}`);
    }
    await s.waitFor(`return !document.querySelector('.sheet-tab-name .spinner')`, [], 120_000);
    assert.equal(await s.execute(`return document.querySelector('#advanced-table-name').readOnly`), false);
    assert.equal(loading[1], true, 'the import ended before the dialog was open');
  });
});
