// End-to-end tests of answers that reach the page late or find it gone: every
// answer held back (QUOR_ANSWER_DELAY_MS, read only with --automation), a
// window closed and a page reloaded with calls outstanding.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CONSOLE, ROOT_RENDERED, VERSION, sleep, startApp, stopApp } from './util.mjs';

const dir = mkdtempSync('/tmp/csv-quor-e2e-late-');
// 12,000 rows of about 250 bytes: a page of them is one answer of about 3 MB.
const sheetFile = join(dir, 'late.csv');
writeFileSync(sheetFile, Array.from({ length: 12_000 }, (_, i) => `${i + 1},${'x'.repeat(200)},東京${i % 47}`).join('\n'));

// A program whose answers are all held back delayMs; the sheet of sheetFile
// opened in its main window.
async function startDelayed(delayMs) {
  process.env.QUOR_ANSWER_DELAY_MS = String(delayMs);
  const app = await startApp([sheetFile]).finally(() => delete process.env.QUOR_ANSWER_DELAY_MS);
  await app.session.setTimeouts({ script: 120_000, pageLoad: 30_000, implicit: 0 });
  app.table = await app.session.waitFor(`const t = document.querySelector('.sheet-tab-nav .nav-link');
    return t && !t.querySelector('.spinner') ? t.dataset.table : null;`, [], 60_000);
  return app;
}

// Console rows of about 310 bytes: `rows` of them give rows / 3,300 parts of
// 1 MB ahead of the answer.
const consoleRows = (rows, fail) =>
  `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${rows}) ` +
  `SELECT i, printf('%.100c', '日') FROM n` + (fail ? ' UNION ALL SELECT abs(-9223372036854775807 - 1), \'\'' : '');

// One round of calls, all sent at once and answered together; in the page,
// each answer is checked against what it must be. Answers the failures.
const MIXED_ROUND = `
  const [table, parted, failing, version, done] = [arguments[0], arguments[1], arguments[2], arguments[3], arguments[arguments.length - 1]];
  const columns = ['col_1', 'col_2', 'col_3'];
  const calls = [];
  const expect = (what, promise, check) => calls.push(promise.then(
    (v) => (check(v, true) ? null : what + ': answered ' + JSON.stringify(v).slice(0, 200)),
    (e) => (check(e, false) ? null : what + ': rejected ' + String(e).slice(0, 200))));
  const invoke = (cmd, args) => window.__quorShell.invoke(cmd, args);
  for (let i = 0; i < 4; i++) {
    expect('init', invoke('invoke_init', {}), (v, ok) => ok && v.length === 1 && v[0].endsWith('late.csv'));
    expect('version', invoke('plugin:app|version', {}), (v, ok) => ok && v === version);
    expect('info', invoke('invoke_info', { table }), (v, ok) => ok && v.total === 12000 && v.columns.length === 3);
    expect('unknown', invoke('invoke_nope', {}), (e, ok) => !ok && e === 'Command invoke_nope not found');
  }
  for (let i = 0; i < 3; i++) {
    const offset = i * 1000;
    expect('page', invoke('invoke_select', { table, columns, offset, limit: 12000 - offset, order: {}, filters: [] }),
      (v, ok) => ok && v.total === 12000 && v.data.length === 12000 - offset && v.data[0][0] === String(offset + 1)
        && v.data[v.data.length - 1][2] === '東京' + (11999 % 47) && v.data.every((r) => r[1].length === 200));
  }
  for (const [rows, query] of [...Array(6).fill(parted[0]), ...Array(3).fill(parted[1])]) {
    expect('parted', invoke('invoke_query_console', { query }),
      (v, ok) => ok && v.length === rows && v.every((r, k) => r[0] === String(k + 1) && r[1].length === 100));
  }
  expect('parted, then failed', invoke('invoke_query_console', { query: failing }), (e, ok) => !ok && e === 'integer overflow');
  Promise.all(calls).then((r) => done({ calls: r.length, failed: r.filter(Boolean) }), (e) => done({ error: String(e) }));`;

describe('answers held back 12 s', { timeout: 300_000 }, () => {
  let app;
  before(async () => {
    app = await startDelayed(12_000);
  });
  after(() => stopApp(app));

  test('a mixed load of small, parted and large answers, round after round: every answer arrives, correct', async () => {
    const { session, table } = app;
    const parted = [[4000, consoleRows(4000, false)], [12_000, consoleRows(12_000, false)]];
    for (let round = 1; round <= Number(process.env.QUOR_E2E_LATE_ROUNDS ?? 8); round++) {
      const t0 = Date.now();
      const result = await session.executeAsync(MIXED_ROUND, [table, parted, consoleRows(12_000, true), VERSION]);
      assert.deepEqual(result, { calls: 29, failed: [] }, `round ${round}`);
      assert.ok(Date.now() - t0 >= 12_000, 'the answers were held back');
    }
  });
});

describe('calls outstanding when their page goes away', { timeout: 300_000 }, () => {
  let app;
  let session;
  before(async () => {
    app = await startDelayed(2000);
    session = app.session;
  });
  after(() => stopApp(app));

  // Sends a few calls, parted ones among them, and does not wait for them.
  const sendAndLeave = () => session.execute(`
    for (let i = 0; i < 3; i++) {
      window.__quorShell.invoke('invoke_init', {});
      window.__quorShell.invoke('invoke_query_console', { query: arguments[0] });
    }`, [consoleRows(9000, false)]);

  // A later call of the page: answered, and correct. Its answer is held back
  // as long as those of the calls left behind, so they have all come first.
  async function laterCallsAnswered() {
    assert.deepEqual(await session.invoke('invoke_info', { table: app.table }),
      { ok: true, value: { total: 12000, columns: ['col_1', 'col_2', 'col_3'] } });
    const big = await session.executeAsync(`const done = arguments[arguments.length - 1];
      window.__quorShell.invoke('invoke_query_console', { query: arguments[0] })
        .then((v) => done([v.length, v.every((r, k) => r[0] === String(k + 1))]), (e) => done(String(e)));`,
    [consoleRows(9000, false)]);
    assert.deepEqual(big, [9000, true]);
  }

  test('a window closed with calls outstanding: no crash, the other window is answered', async () => {
    const main = await session.windowHandle();
    assert.deepEqual(await session.invoke('plugin:webview|create_webview_window', CONSOLE), { ok: true, value: null });
    let other;
    for (const deadline = Date.now() + 20_000; !other && Date.now() < deadline; await sleep(100)) {
      other = (await session.windowHandles()).find((h) => h !== main);
    }
    await session.switchToWindow(other);
    await session.waitFor(ROOT_RENDERED);
    await sendAndLeave();
    await session.cmd('DELETE', '/window');
    await session.switchToWindow(main);
    await laterCallsAnswered();
  });

  test('a page reloaded with calls outstanding: no crash, its later calls are answered', async () => {
    await session.execute('window.__notReloaded = true');
    await sendAndLeave();
    await session.execute('location.reload()');
    await session.waitFor(`return !window.__notReloaded && (() => { ${ROOT_RENDERED} })()`);
    await laterCallsAnswered();
  });
});
