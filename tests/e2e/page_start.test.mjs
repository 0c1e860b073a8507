// End-to-end tests of where a page is shown from: a move to another page, a
// new page size, a sort or a filter shows the new page from its first row; a
// reload of the same rows keeps the scroll position. Real keys and clicks.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { saveScreenshot, startApp, stopApp, xdotool } from './util.mjs';
import { VIEW, click, clickCell, csvFiles, sortFilter, waitRows } from './grid_input.mjs';

process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const dir = mkdtempSync('/tmp/csv-quor-e2e-page-start-');
const csvFile = csvFiles(dir);

describe('where a page starts', { timeout: 300_000 }, () => {
  let app;
  let session;
  before(async () => {
    app = await startApp([csvFile('pages.csv', 3000, 3)]);
    session = app.session;
    await waitRows(session, 1000);
    await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 20_000);
  });
  after(() => stopApp(app));

  const scrollTop = () => session.execute("return document.querySelector('.sheet-grid .ht_master .wtHolder').scrollTop;");
  // The row header of the first row drawn in view.
  const firstInView = () =>
    session.execute(`const holder = document.querySelector('.sheet-grid .ht_master .wtHolder');
      const top = holder.getBoundingClientRect().top + 30;
      const th = [...document.querySelectorAll('.sheet-grid .ht_master tbody th')].find((t) => t.getBoundingClientRect().bottom > top);
      return th ? th.textContent : null;`);
  const toBottom = async () => {
    await clickCell(session, 5, 0);
    await xdotool('key', 'ctrl+End');
    await session.waitFor("return document.querySelector('.sheet-grid .ht_master .wtHolder').scrollTop > 1000;");
  };
  const idle = (header) => session.waitFor(`${VIEW} return g && g.getRowHeader(0) === arguments[0] && !document.querySelector('.loading-overlay');`, [header]);

  test('first, previous, next and last show the new page from its first row', async () => {
    for (const [button, header] of [
      ['tooltip-pagination-end', '2,001'],
      ['tooltip-pagination-prev', '1,001'],
      ['tooltip-pagination-start', '1'],
      ['tooltip-pagination-next', '1,001'],
    ]) {
      await toBottom();
      await click(session, `[data-tooltip="${button}"]`);
      await idle(header);
      await session.waitFor("return document.querySelector('.sheet-grid .ht_master .wtHolder').scrollTop === 0;");
      assert.equal(await firstInView(), header, button);
    }
    await saveScreenshot(session, 'page-start-after-next.png');
  });

  test('a reload of the same rows keeps the scroll position', async () => {
    await toBottom();
    const before = await scrollTop();
    await click(session, '[data-tooltip="tooltip-sql-select"]');
    await session.waitFor(`${VIEW} return !document.querySelector('.loading-overlay') && g.getRowHeader(0) === '1,001';`);
    await session.waitFor('return document.querySelector(".sheet-grid .ht_master .wtHolder").scrollTop === arguments[0];', [before]);
  });

  test('a descending sort shows its first row: the largest value', async () => {
    await click(session, '[data-tooltip="tooltip-pagination-start"]');
    await idle('1');
    await toBottom();
    await sortFilter(session, 'A', 'desc', 'string');
    await session.waitFor(`${VIEW} return !document.querySelector('.modal') && g.getDataAtCell(0, 0) === 'r9c1' && !document.querySelector('.loading-overlay');`);
    await session.waitFor("return document.querySelector('.sheet-grid .ht_master .wtHolder').scrollTop === 0;");
    await saveScreenshot(session, 'page-start-after-sort.png');
  });
});
