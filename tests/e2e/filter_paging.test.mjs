// End-to-end tests of paging under a filter: the range, the total and the
// next and last buttons follow the rows that pass the filters, through clicks
// and typing in the real program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { idle, saveScreenshot, settled, startApp, stopApp } from './util.mjs';
import { VIEW } from './grid_input.mjs';

process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const ROWS = 2502;
const HITS = 18; // every 139th row

describe('paging under a filter', { timeout: 300_000 }, () => {
  const dir = mkdtempSync('/tmp/csv-quor-e2e-filter-');
  let app;
  let s;

  const element = async (css) => Object.values(await s.cmd('POST', '/element', { using: 'css selector', value: css }))[0];
  const click = async (css) => s.cmd('POST', `/element/${await element(css)}/click`, {});
  const toolbar = () =>
    s.execute(`const t = (css) => document.querySelector(css).textContent;
      return { range: t('.sheet-range'), total: t('.sheet-total'),
               next: document.querySelector('[data-tooltip="tooltip-pagination-next"]').disabled };`);
  // Waits for the grid to hold `rows` rows, the first of them at sheet position `first`.
  const waitPage = (rows, first) =>
    s.waitFor(
      `${VIEW} return !!g && g.countRows() === arguments[0] && g.getRowHeader(0) === arguments[1] && !document.querySelector('.loading-overlay');`,
      [rows, first],
    ).catch(async (e) => {
      const shown = await s.execute(`${VIEW} return [g.countRows(), g.getRowHeader(0)];`);
      throw new Error(`the grid shows ${shown}: ${e.message}`);
    });
  const waitToolbar = async (expected) => {
    await s.waitFor(`return document.querySelector('.sheet-range').textContent === arguments[0]
      && document.querySelector('.sheet-total').textContent === arguments[1];`, [expected.range, expected.total]).catch(() => {});
    assert.deepEqual(await toolbar(), expected);
  };

  // Sets column B's conditions to "=" each value (none: every condition removed).
  const filterB = async (...values) => {
    const th = await s.execute(
      `return [...document.querySelectorAll('.ht_clone_top thead th')].find((t) => t.querySelector('.colHeader')?.textContent === 'B').querySelector('button.mx-2');`,
    );
    await s.cmd('POST', `/element/${Object.values(th)[0]}/click`, {});
    await s.waitFor(`return !!document.querySelector('.modal.show.sort-filter-dialog .modal-footer')`);
    await settled(s); // the dialog slid in
    while (await s.execute(`return !!document.querySelector('.modal.show .condition-remove')`)) await click('.modal.show .condition-remove');
    for (const [i, value] of values.entries()) {
      const add = await s.execute(
        `return [...document.querySelectorAll('.modal.show button')].find((b) => /^(最初の条件を追加|条件を追加)$/.test(b.textContent.trim()));`,
      );
      await s.cmd('POST', `/element/${Object.values(add)[0]}/click`, {});
      const field = await s.waitFor(`return document.querySelectorAll('.modal.show .condition-value')[arguments[0]] ?? null;`, [i]);
      await s.cmd('POST', `/element/${Object.values(field)[0]}/value`, { text: value });
    }
    const apply = await s.execute(`return [...document.querySelectorAll('.modal.show button')].find((b) => b.textContent.trim() === '適用');`);
    await s.cmd('POST', `/element/${Object.values(apply)[0]}/click`, {});
    await s.waitFor(`return !document.querySelector('.modal')`);
  };

  before(async () => {
    const file = join(dir, 'hits.csv');
    writeFileSync(file, Array.from({ length: ROWS }, (_, i) => `${i + 1},${(i + 1) % 139 === 0 ? 'hit' : 'miss'}`).join('\n'));
    app = await startApp([file]);
    s = app.session;
    await waitPage(1000, '1');
    await s.waitFor(`return document.querySelector('.sheet-total').textContent === '全 2,502 件'`);
  });

  after(() => stopApp(app));

  test('a filter leaving 18 rows: its range and total; next disabled; last stays on them', async () => {
    // From the last unfiltered page: a new filter starts at the first row.
    await click('[data-tooltip="tooltip-pagination-end"]');
    await waitPage(1000, '1,503');
    await waitToolbar({ range: '1,503-2,502件', total: '全 2,502 件', next: true });

    await filterB('hit');
    await waitPage(HITS, '139');
    await waitToolbar({ range: '1-18件', total: '全 18 件', next: true });
    await settled(s);
    await saveScreenshot(s, 'filter-paging-18.png');
    await click('[data-tooltip="tooltip-pagination-end"]');
    await idle(s);
    await waitPage(HITS, '139');
    assert.equal((await s.execute(`${VIEW} return v.page().offset;`)), 0);
    await waitToolbar({ range: '1-18件', total: '全 18 件', next: true });
  });

  test('a filter passing more than a page: next and last stop at its last row', async () => {
    await filterB('miss');
    await waitPage(1000, '1');
    await waitToolbar({ range: '1-1,000件', total: '全 2,484 件', next: false });
    await click('[data-tooltip="tooltip-pagination-next"]');
    await waitToolbar({ range: '1,001-2,000件', total: '全 2,484 件', next: false });
    await click('[data-tooltip="tooltip-pagination-next"]');
    await waitToolbar({ range: '1,485-2,484件', total: '全 2,484 件', next: true });
    const last = await s.execute(`${VIEW} return [g.countRows(), g.getDataAtCell(999, 0)];`);
    assert.deepEqual(last, [1000, String(ROWS - 1)]); // row 2,502 is a hit
    await click('[data-tooltip="tooltip-pagination-end"]');
    await idle(s);
    await waitToolbar({ range: '1,485-2,484件', total: '全 2,484 件', next: true });

    // Without filters the sheet's own count again; the page stays where it was.
    await filterB();
    await waitToolbar({ range: '1,485-2,484件', total: '全 2,502 件', next: false });
  });
});
