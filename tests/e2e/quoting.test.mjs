// End-to-end test of quoted fields: a file with a multi-line cell and a
// doubled quote inside quotes shows both cells right in the grid, and an
// export with quoting off writes them back in quotes and opens as the same
// rows.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expectEventReaches, saveScreenshot, startApp, stopApp } from './util.mjs';

const dir = mkdtempSync('/tmp/csv-quor-e2e-quoting-');
const source = join(dir, 'addresses.csv');
writeFileSync(
  source,
  'name,address,note\r\n' +
    '山田,"1-2-3 Main St\r\nAnytown, WW","say ""hi"" twice"\r\n' +
    'Suzuki,"Osaka\nLine 2\nLine 3",plain\r\n',
);

const CELLS = [
  ['name', 'address', 'note'],
  ['山田', '1-2-3 Main St\r\nAnytown, WW', 'say "hi" twice'],
  ['Suzuki', 'Osaka\nLine 2\nLine 3', 'plain'],
];

describe('quoted fields', { timeout: 120_000 }, () => {
  let app;
  let session;

  before(async () => {
    app = await startApp([source]);
    session = app.session;
  });

  after(() => stopApp(app));

  test('a multi-line cell and a doubled quote show right in the grid', async () => {
    const data = await session.waitFor(
      `const view = window.__quorSheetView;
       const grid = view && view.grid();
       if (!grid || grid.countRows() !== 3) return null;
       const data = grid.getData();
       return data[0] && data[0][0] === 'name' ? data : null;`,
      [],
      20_000,
    );
    assert.deepEqual(data, CELLS);
    // The cells as drawn hold their whole texts, line breaks included (the
    // grid draws blanks as no-break spaces).
    const drawn = await session.execute(
      `return Array.from(document.querySelectorAll('.handsontable td'), (td) => td.textContent.replace(/\\u00a0/g, ' '));`,
    );
    for (const cell of CELLS.flat().filter((c) => c !== '')) assert.ok(drawn.includes(cell), cell);
    await saveScreenshot(session, 'quoting-grid.png');
  });

  test('an export with quoting off quotes what needs it and opens as the same cells', async () => {
    const table = await session.execute('return window.__quorSheetView.page().table');
    assert.match(table, /^T[A-Za-z0-9]{8}$/);
    const out = join(dir, 'out.csv');
    await expectEventReaches(session, 'emit-finish', async () => {
      const r = await session.invoke('invoke_export', {
        filename: out, table, columns: ['col_1', 'col_2', 'col_3'], limit: 0, offset: 0,
        encoding: 'UTF-8', lineEnding: '\\n', quoteAll: false, bom: false, all: true,
      });
      assert.equal(r.ok, true, r.error);
    });
    assert.equal(
      readFileSync(out, 'utf8'),
      'name,address,note\n' +
        '山田,"1-2-3 Main St\r\nAnytown, WW","say ""hi"" twice"\n' +
        'Suzuki,"Osaka\nLine 2\nLine 3",plain\n',
    );
    const name = await expectEventReaches(session, 'emit-open', async () => {
      const r = await session.invoke('invoke_open', { file: out });
      assert.equal(r.ok, true, r.error);
    });
    const page = await session.invoke('invoke_select', {
      table: name, columns: ['col_1', 'col_2', 'col_3'], offset: 0, limit: 10, order: {}, filters: [],
    });
    assert.equal(page.ok, true, page.error);
    // The final line break ends the last record: no row is added.
    assert.deepEqual(page.value.data, CELLS);
  });
});
