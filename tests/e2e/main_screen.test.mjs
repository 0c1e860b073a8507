// End-to-end tests of the main window's screens: the landing page, the sheet
// tabs and the status bar, in the real program with real X input.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  ARTIFACTS, PRODUCT, VERSION, dragFilesOnto, idle, inputHandled, saveScreenshot, settled, sleep, startApp, stopApp, windowCentre,
  xdotool,
} from './util.mjs';

const work = mkdtempSync('/tmp/csv-quor-e2e-main-');
// The locale of a Japanese desktop (number grouping follows it), and a home
// of the tests' own whose Documents folder the save dialogs start in.
process.env.LANG = 'ja_JP.UTF-8';
process.env.HOME = work;
const documents = join(work, 'Documents');
mkdirSync(documents);

function csvFile(name, rows, cols = 3) {
  const path = join(work, name);
  const line = (i) => Array.from({ length: cols }, (_, c) => `${i}-${c}`).join(',');
  const parts = [];
  for (let i = 1; i <= rows; i++) parts.push(line(i));
  writeFileSync(path, parts.join('\n'));
  return path;
}

// The main window's X id.
async function mainWindow() {
  return (await xdotool('search', '--onlyvisible', '--name', `^${PRODUCT}`)).split('\n')[0];
}

// Presses keys in the main window with real X input.
async function pressKeys(...keys) {
  const win = await mainWindow();
  await xdotool('windowactivate', '--sync', win).catch(() => {});
  for (const key of keys) await xdotool('key', '--clearmodifiers', key);
}

// Where the page's top left corner is on the screen, from a real pointer move.
async function pageOrigin(session, win) {
  await session.execute(`window.__lastMove = null;
    if (!window.__moveSeen) {
      window.__moveSeen = true;
      window.addEventListener('mousemove', (e) => { window.__lastMove = [e.clientX, e.clientY]; }, true);
    }`);
  const [cx, cy] = await windowCentre(win);
  await inputHandled(session, 'mousemove', String(cx - 7), String(cy - 7));
  await xdotool('mousemove', String(cx), String(cy));
  await session.waitFor(`return window.__lastMove && window.__lastMove[0] === arguments[0] ? true : null`, [cx], 2000)
    .catch(() => {});
  const [x, y] = await session.waitFor('return window.__lastMove');
  return [cx - x, cy - y];
}

// A real click on the first element matching selector, scrolled into view:
// at its centre, or `atX` pixels from its left edge.
async function click(session, selector, button = '1', atX = null) {
  const rect = await session.waitFor(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
     const r = el.getBoundingClientRect();
     const x = arguments[1] === null ? r.left + r.width / 2 : r.left + arguments[1];
     return r.width > 0 ? [x, r.top + r.height / 2] : null;`,
    [selector, atX],
  );
  const win = await mainWindow();
  await xdotool('windowactivate', '--sync', win).catch(() => {});
  const [ox, oy] = await pageOrigin(session, win);
  await inputHandled(session, 'mousemove', String(Math.round(ox + rect[0])), String(Math.round(oy + rect[1])));
  await xdotool('click', button);
}

// The file dialogs shown (GTK titles them after the program), as window ids.
async function fileDialogs() {
  const found = await xdotool('search', '--onlyvisible', '--name', '^csv-quor$').catch(() => '');
  return found.split('\n').filter(Boolean).map(Number);
}

// Waits for the newest file dialog (GTK titles it after the program), then
// presses key in it.
async function pressInFileDialog(key) {
  for (const deadline = Date.now() + 20_000; Date.now() < deadline; await sleep(200)) {
    const ids = await fileDialogs();
    if (ids.length === 0) continue;
    const dialog = String(Math.max(...ids));
    await xdotool('windowactivate', '--sync', dialog).catch(() => {});
    await sleep(300);
    if ((await xdotool('getactivewindow').catch(() => '')) === dialog) {
      await xdotool('key', '--clearmodifiers', key);
      return;
    }
  }
  mkdirSync(ARTIFACTS, { recursive: true });
  await promisify(execFile)('import', ['-window', 'root', join(ARTIFACTS, 'no-file-dialog.png')]).catch(() => {});
  throw new Error('no file dialog became active');
}

// Presses Return in the file dialog until it closes: the first press may only
// take the typed name's completion.
async function acceptFileDialog() {
  for (let i = 0; i < 3; i++) {
    await xdotool('key', 'Return');
    await sleep(700);
    if ((await fileDialogs()).length === 0) return;
  }
}

// A click event on the element, through the page's own handlers.
const pageClick = (session, selector) =>
  session.execute(`document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))`, [selector]);

// The tabs as the page shows them.
const TABS = `return [...document.querySelectorAll('.sheet-tab-nav .nav-link')].map((a) => ({
  table: a.dataset.table,
  label: a.querySelector('.sheet-tab-name').textContent,
  active: a.classList.contains('active'),
  loading: !!a.querySelector('.spinner'),
}));`;

const text = (session, selector) =>
  session.execute('const el = document.querySelector(arguments[0]); return el ? el.textContent : null;', [selector]);

describe('the main screen', { timeout: 600_000 }, () => {
  describe('started without files', () => {
    let app;
    let session;
    before(async () => {
      app = await startApp([]);
      session = app.session;
    });
    after(() => stopApp(app));

    test('the landing page: its texts, no overlay, the exact title', async () => {
      await session.waitFor(`return !!document.querySelector('.landing-page')`);
      const body = await session.execute('return document.body.textContent');
      for (const t of [
        'CSV Quor',
        'CSVファイルを簡単に操作できる「現実的CSVエディタ」ツール',
        'ファイルを選択',
        'ボタンをクリックしてCSVファイルを選択',
        'ファイルを開く',
        'ドラッグ&ドロップ',
        'CSVファイルをここにドラッグ&ドロップ',
        '高速検索',
        '大量のデータからも瞬時に検索',
        '直感的操作',
        'シンプルで使いやすいインターフェース',
        'データ分析',
        'SQLクエリでの高度な分析が可能',
      ]) {
        assert.ok(body.includes(t), t);
      }
      assert.equal(await session.execute(`return document.querySelectorAll('.loading-overlay').length`), 0);
      assert.equal(await session.execute('return document.title'), `${PRODUCT} v${VERSION}`);
      assert.equal(
        await session.execute(`return getComputedStyle(document.querySelector('.landing-page')).backgroundImage`),
        'linear-gradient(135deg, rgb(102, 126, 234) 0%, rgb(118, 75, 162) 100%)',
      );
      assert.equal(await session.execute(`return document.querySelectorAll('.landing-page svg').length`), 7);
      await settled(session); // the overlay is gone from the page and its last frame
      await saveScreenshot(session, 'landing-light.png');
    });

    test('the Japanese texts are drawn with real glyphs, not the missing-glyph box', async () => {
      // Each character of the page's Japanese texts drawn alone in the page's
      // font: it must leave pixels, and others than a character without a
      // glyph does (unassigned code points, all drawn alike).
      const { boxesAlike, blank, boxed, checked } = await session.execute(`
        const el = document.querySelector('.landing-page h6');
        const family = getComputedStyle(el).fontFamily;
        const canvas = document.createElement('canvas');
        canvas.width = canvas.height = 48;
        const g = canvas.getContext('2d');
        g.font = '32px ' + family;
        const draw = (ch) => {
          g.clearRect(0, 0, 48, 48);
          g.fillStyle = '#000';
          g.fillText(ch, 4, 36);
          return Array.from(g.getImageData(0, 0, 48, 48).data).join(',');
        };
        const box = draw('\u0378');
        const empty = (() => { g.clearRect(0, 0, 48, 48); return Array.from(g.getImageData(0, 0, 48, 48).data).join(','); })();
        const chars = [...new Set(document.querySelector('.landing-page').textContent)]
          .filter((ch) => /[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]/.test(ch));
        const drawn = chars.map((ch) => [ch, draw(ch)]);
        return {
          boxesAlike: box === draw('\\u0379') && box === draw('\\u{10FFFD}'),
          blank: drawn.filter(([, d]) => d === empty).map(([ch]) => ch).join(''),
          boxed: drawn.filter(([, d]) => d === box).map(([ch]) => ch).join(''),
          checked: chars.length,
        };`);
      assert.ok(boxesAlike, 'characters without a glyph draw alike');
      assert.ok(checked > 50, String(checked));
      assert.equal(blank, '');
      assert.equal(boxed, '');
    });

    test('shortcut keys of the web view and its context menu are suppressed; F5 and Ctrl+R do not reload', async () => {
      await session.execute(`window.__notReloaded = true;
        window.__keys = [];
        window.addEventListener('keydown', (e) => window.__keys.push([e.code, e.defaultPrevented]));
        window.addEventListener('contextmenu', (e) => window.__keys.push(['contextmenu', e.defaultPrevented]));`);
      await pressKeys('F5', 'ctrl+r', 'F12', 'ctrl+shift+s', 'ctrl+s', 'ctrl+f', 'Escape', 'F4', 'ctrl+c');
      await click(session, '.landing-page h1', '3');
      await inputHandled(session);
      assert.equal(await session.execute('return window.__notReloaded === true'), true, 'the page was reloaded');
      assert.deepEqual(await session.execute('return window.__keys.filter(([c]) => !/^(Control|Shift)/.test(c))'), [
        ['F5', true], ['KeyR', true], ['F12', true], ['KeyS', true], ['KeyS', true], ['KeyF', true],
        ['Escape', true], ['F4', false], ['KeyC', false], ['contextmenu', true],
      ]);
      // Ctrl+S on the landing page opens no save dialog.
      assert.equal(await xdotool('search', '--onlyvisible', '--name', '^csv-quor$').catch(() => ''), '');
    });

    test('a file chosen in the open dialog opens; closing the last sheet shows the landing page; a drop opens the next', async () => {
      const chosen = csvFile('chosen.csv', 3);
      await click(session, '.landing-open-card button');
      await pressInFileDialog('ctrl+l');
      await sleep(300);
      await xdotool('type', '--delay', '20', chosen);
      await sleep(500);
      await xdotool('key', 'Return');
      const [tab] = await session.waitFor(`const t = (() => { ${TABS} })(); return t.length === 1 ? t : null;`);
      assert.equal(tab.label, 'chosen.csv');
      assert.equal(tab.active, true);
      await session.waitFor(`return !document.querySelector('.sheet-tab-nav .spinner')`);

      await click(session, '.sheet-tab-close');
      await session.waitFor(`return !!document.querySelector('.landing-page')`);
      assert.equal((await session.invoke('invoke_info', { table: tab.table })).ok, false, 'the table is dropped');

      if (!process.env.QUOR_DRAG_SOURCE) return;
      const dropped = csvFile('dropped.csv', 2);
      await dragFilesOnto(await mainWindow(), [dropped]);
      const [next] = await session.waitFor(`const t = (() => { ${TABS} })(); return t.length === 1 ? t : null;`);
      assert.deepEqual([next.label, next.active], ['dropped.csv', true]);
    });
  });

  test('the landing page follows a dark system preference', async () => {
    const saved = process.env.GTK_THEME;
    process.env.GTK_THEME = 'Adwaita:dark';
    const app = await startApp([]).finally(() => {
      if (saved === undefined) delete process.env.GTK_THEME;
      else process.env.GTK_THEME = saved;
    });
    try {
      const { session } = app;
      await session.waitFor(`return document.querySelector('.landing-page[data-bs-theme="dark"]')`);
      assert.equal(
        await session.execute(`return getComputedStyle(document.querySelector('.landing-page')).backgroundImage`),
        'linear-gradient(135deg, rgb(26, 26, 46) 0%, rgb(22, 33, 62) 50%, rgb(15, 52, 96) 100%)',
      );
      assert.equal(
        await session.execute(`return getComputedStyle(document.querySelector('.landing-open-card')).backgroundColor`),
        'rgba(255, 255, 255, 0.1)',
      );
      await settled(session);
      await saveScreenshot(session, 'landing-dark.png');
    } finally {
      await stopApp(app);
    }
  });

  describe('started with three files', () => {
    let app;
    let session;
    const big = ['a.csv', 'b.csv', 'c.csv'].map((n) => csvFile(n, 400_000));
    before(async () => {
      app = await startApp(big);
      session = app.session;
    });
    after(() => stopApp(app));

    const tabs = () => session.execute(TABS);
    const switchState = () =>
      session.execute(`const s = document.getElementById('custom-toggle-switch');
        return s ? { checked: s.checked, disabled: s.disabled, label: s.labels[0].textContent } : null;`);

    test('three tabs in the order answered, the first active, each loading until its emit-open', async () => {
      const loading = await session.waitFor(`const t = (() => { ${TABS} })(); return t.length === 3 ? t : null;`);
      assert.deepEqual(loading.map((t) => t.label), ['a.csv', 'b.csv', 'c.csv']);
      assert.deepEqual(loading.map((t) => t.active), [true, false, false]);
      assert.ok(loading.some((t) => t.loading), 'a sheet shows as loading');
      assert.equal((await switchState()).disabled, true);
      const notices = await session.execute(`return [...document.querySelectorAll('.loading-toasts .toast')]
        .map((t) => t.textContent)`);
      assert.ok(notices.length >= 1 && notices.every((n) => n.startsWith('読み込み中...')), String(notices));
      // The active sheet's first rows, drawn while the imports go on.
      await session.waitFor(`const g = window.__quorSheetView?.grid();
        return !!g && g.countRows() > 1 && !document.querySelector('.loading-overlay');`);
      await settled(session);
      await saveScreenshot(session, 'tabs-loading.png');

      await session.waitFor(`return !document.querySelector('.sheet-tab-nav .spinner')`, [], 120_000);
      assert.equal(await session.execute(`return document.querySelectorAll('.loading-toasts .toast').length`), 0);
      assert.deepEqual(await switchState(), { checked: false, disabled: false, label: 'インメモリー' });
      for (const t of await tabs()) {
        assert.equal((await session.invoke('invoke_info', { table: t.table })).value.total, 400_000);
      }
    });

    test('a file dropped while a sheet is active opens behind it', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
      const before = await tabs();
      await dragFilesOnto(await mainWindow(), [csvFile('data.CSV', 2, 2)]);
      const after = await session.waitFor(`const t = (() => { ${TABS} })(); return t.length === 4 ? t : null;`);
      assert.equal(after[3].label, 'data.CSV');
      assert.equal(after.find((t) => t.active).table, before.find((t) => t.active).table);
    });

    test('closing a sheet whose import still runs leaves the other sheets whole', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
      const before = await tabs();
      await dragFilesOnto(await mainWindow(), [csvFile('huge.csv', 1_000_000)]);
      const loading = await session.waitFor(`const t = (() => { ${TABS} })();
        const h = t.find((x) => x.label === 'huge.csv');
        return h && h.loading ? h : null;`);
      await pageClick(session, `.nav-link[data-table="${loading.table}"] .sheet-tab-close`);
      await session.waitFor(`return !document.querySelector('.nav-link[data-table="${loading.table}"]')`);
      // The engine has dropped the table and what its import sent has reached the page.
      for (const deadline = Date.now() + 30_000; (await session.invoke('invoke_info', { table: loading.table })).ok; await sleep(100)) {
        assert.ok(Date.now() < deadline, 'the closed sheet\'s table is dropped');
      }
      await idle(session);
      const after = await tabs();
      assert.deepEqual(after.map((t) => t.table), before.map((t) => t.table));
      assert.equal(after.find((t) => t.active).table, before.find((t) => t.active).table);
      assert.equal((await session.invoke('invoke_info', { table: loading.table })).ok, false);
      for (const t of after.slice(0, 3)) {
        assert.equal((await session.invoke('invoke_info', { table: t.table })).value.total, 400_000);
      }
    });

    test('the new-sheet dialog: its field rules, the column limit, a new tab behind the active one', async () => {
      const field = (id) => session.execute(`return document.getElementById(arguments[0]).value`, [id]);
      const createDisabled = () =>
        session.execute(`return [...document.querySelectorAll('.new-sheet-dialog .btn-primary')][0].disabled`);
      const retype = async (id, ...keys) => {
        await click(session, `#${id}`);
        await xdotool('key', 'ctrl+a');
        for (const k of keys) await xdotool('key', k);
        await inputHandled(session);
      };
      await click(session, '.sheet-add-button');
      await session.waitFor(`return document.querySelector('.new-sheet-dialog.show')`);
      await settled(session); // the dialog slid into place
      assert.deepEqual([await field('new-sheet-columns'), await field('new-sheet-records')], ['5', '100']);
      await saveScreenshot(session, 'new-sheet-dialog.png');

      // A field shows what is typed and the summary line the count it stands
      // for; the field shows that count once it loses the focus.
      const showsCount = (value) => session.waitFor(`return document.getElementById('new-sheet-columns').value === arguments[0]`, [value]);
      await retype('new-sheet-columns', '0');
      assert.equal(await field('new-sheet-columns'), '0');
      assert.match(await text(session, '.new-sheet-dialog .text-info'), /^1列 × 100行/);
      await xdotool('key', 'Tab');
      await showsCount('1');
      await retype('new-sheet-columns', 'BackSpace');
      assert.equal(await field('new-sheet-columns'), '');
      await xdotool('key', 'Tab');
      await showsCount('1');
      await retype('new-sheet-columns', '3', 'Home', 'minus');
      assert.equal(await field('new-sheet-columns'), '-3');
      assert.equal(await createDisabled(), true);
      await retype('new-sheet-columns', '6', '6', '6');
      assert.equal(await createDisabled(), true);
      assert.equal(await text(session, '.column-limit-note'), 'カラム数は665以下で指定してください');
      await retype('new-sheet-columns', '1', '2', '0');
      assert.equal(await createDisabled(), false);
      assert.match(await text(session, '.new-sheet-dialog .text-info'), /120列 × 100行の空のシートが作成されます/);

      // Escape closes without effect and brings back 5 and 100.
      await xdotool('key', 'Escape');
      await session.waitFor(`return !document.querySelector('.new-sheet-dialog')`);
      await click(session, '.sheet-add-button');
      await session.waitFor(`return document.querySelector('.new-sheet-dialog.show')`);
      await settled(session); // the dialog slid into place
      assert.deepEqual([await field('new-sheet-columns'), await field('new-sheet-records')], ['5', '100']);

      // So does a click outside it: this dialog's backdrop is not static.
      await click(session, '.new-sheet-dialog', '1', 20);
      await session.waitFor(`return !document.querySelector('.new-sheet-dialog')`);
      await click(session, '.sheet-add-button');
      await session.waitFor(`return document.querySelector('.new-sheet-dialog.show')`);
      await settled(session);

      const before = await tabs();
      await click(session, '.new-sheet-dialog .btn-primary');
      // Loading until its rows are all there.
      const after = await session.waitFor(`const t = (() => { ${TABS} })();
        return t.length === arguments[0] + 1 && !t[t.length - 1].loading ? t : null;`, [before.length]);
      const made = after[after.length - 1];
      assert.deepEqual([made.label, made.active], ['新しいシート (5列×100行)', false]);
      assert.equal(after.find((t) => t.active).table, before.find((t) => t.active).table);
      let info;
      for (const deadline = Date.now() + 10_000; Date.now() < deadline && info?.value?.total !== 100; await sleep(100)) {
        info = await session.invoke('invoke_info', { table: made.table });
      }
      assert.deepEqual(info.value, { total: 100, columns: ['col_1', 'col_2', 'col_3', 'col_4', 'col_5'] });
    });

    test('a new sheet of 3,000,000 records loads in batches: the window answers meanwhile', async () => {
      await click(session, '.sheet-add-button');
      await session.waitFor(`return document.querySelector('.new-sheet-dialog.show')`);
      await settled(session);
      await click(session, '#new-sheet-records');
      await xdotool('key', 'ctrl+a');
      await xdotool('type', '--delay', '20', '3000000');
      const before = await tabs();
      await click(session, '.new-sheet-dialog .btn-primary');
      const made = await session.waitFor(`const t = (() => { ${TABS} })();
        return t.length === arguments[0] + 1 ? t[t.length - 1] : null;`, [before.length]);
      assert.match(made.label, /^新しいシート \(5列×3/);
      assert.equal(made.loading, true, 'loading at first');
      // While it loads, commands are answered: another sheet's, and its own with part of its rows.
      const loading = async () => (await session.execute(TABS)).find((t) => t.table === made.table).loading;
      let partial = 0;
      while (partial === 0 && (await loading())) {
        assert.equal((await session.invoke('invoke_info', { table: before[0].table })).value.total, 400_000);
        partial = (await session.invoke('invoke_info', { table: made.table })).value?.total ?? 0;
      }
      assert.ok(partial > 0 && partial < 3_000_000, `${partial} rows while loading`);
      await session.waitFor(`const t = (() => { ${TABS} })(); return !t.find((x) => x.table === arguments[0]).loading;`,
        [made.table], 120_000);
      assert.equal((await session.invoke('invoke_info', { table: made.table })).value.total, 3_000_000);
      await pageClick(session, `.nav-link[data-table="${made.table}"] .sheet-tab-close`);
      await session.waitFor(`return !document.querySelector('.nav-link[data-table="${made.table}"]')`);
    });

    test('Ctrl+S writes every row and column of the active sheet, quoted, CR LF, with a byte order mark', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
      const sheet = (await tabs()).find((t) => t.label === 'data.CSV');
      await click(session, `.nav-link[data-table="${sheet.table}"] .sheet-tab-name`);
      await session.waitFor(`return document.querySelector('.nav-link.active[data-table="${sheet.table}"]')`);
      await pressKeys('ctrl+s');
      // The proposed file: the sheet's name and ".csv", in the Documents folder.
      await pressInFileDialog('Return');
      const out = join(documents, 'data.CSV.csv');
      const bytes = await waitForFile(out);
      assert.equal(bytes.toString('latin1'),
        Buffer.from('\ufeff"1-0","1-1"\r\n"2-0","2-1"\r\n').toString('latin1'));
    });

    test('the database moves into a file and back; a refused switch leaves the mode as it was', async () => {
      const dbFile = join(work, 'work.sqlite');
      const sheet = (await tabs())[0];
      const openDialog = async () => {
        await click(session, 'label[for="custom-toggle-switch"]');
        await session.waitFor(`return document.querySelector('.mode-switch-dialog.show')`);
        await settled(session); // the dialog slid into place
      };
      await openDialog();
      assert.match(await text(session, '.mode-switch-dialog .modal-title'), /動作モード切り替え/);
      assert.match(await text(session, '.mode-apply-button'), /^ファイルベースに切り替え$/);
      assert.match(await text(session, '.mode-switch-dialog .modal-body'), /現在のモード使用中インメモリー処理速度高速（メモリアクセス）/);
      await saveScreenshot(session, 'mode-dialog.png');
      // A click outside does nothing; Escape closes it.
      await xdotool('mousemove', '20', '300');
      await inputHandled(session, 'click', '1');
      await settled(session);
      assert.ok(await session.execute(`return !!document.querySelector('.mode-switch-dialog.show')`));
      await pressKeys('Escape');
      await session.waitFor(`return !document.querySelector('.mode-switch-dialog')`);

      // Into a file.
      await openDialog();
      await click(session, '.mode-apply-button');
      await pressInFileDialog('ctrl+a');
      assert.ok(await session.execute(`return !!document.querySelector('.loading-overlay')`), 'the overlay covers the window');
      // The dialog left open a while: its answer comes long after the call.
      await sleep(15_000);
      await xdotool('type', '--delay', '20', dbFile);
      await acceptFileDialog();
      await session.waitFor(`const s = document.getElementById('custom-toggle-switch');
        return s.checked && s.labels[0].textContent === 'ファイルベース' && !document.querySelector('.loading-overlay')`, [], 60_000);
      const sqlite = (sql) => promisify(execFile)('sqlite3', [dbFile, sql]).then((r) => r.stdout.trim());
      assert.equal(await sqlite(`SELECT COUNT(*) FROM "${sheet.table}" WHERE deleted_at IS NULL`), '400000');
      assert.equal((await session.invoke('invoke_info', { table: sheet.table })).value.total, 400_000);

      // And back into memory.
      await openDialog();
      assert.match(await text(session, '.mode-apply-button'), /^インメモリーに切り替え$/);
      await click(session, '.mode-apply-button');
      await session.waitFor(`const s = document.getElementById('custom-toggle-switch');
        return !s.checked && s.labels[0].textContent === 'インメモリー' && !document.querySelector('.loading-overlay')`, [], 60_000);
      assert.equal((await session.invoke('invoke_info', { table: sheet.table })).value.total, 400_000);

      // A database file that cannot be made there: refused, the mode and the sheets stay.
      const tabsBefore = await tabs();
      await openDialog();
      await click(session, '.mode-apply-button');
      await pressInFileDialog('ctrl+a');
      await xdotool('type', '--delay', '20', '/proc/quor-e2e.sqlite');
      await acceptFileDialog();
      await session.waitFor(`return !document.querySelector('.loading-overlay')`, [], 60_000);
      assert.deepEqual(await switchState(), { checked: false, disabled: false, label: 'インメモリー' });
      assert.deepEqual(await tabs(), tabsBefore);
      assert.equal((await session.invoke('invoke_info', { table: sheet.table })).value.total, 400_000);
    });

    test('the wheel over the tab strip scrolls it sideways, twice the vertical delta', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
      const names = Array.from({ length: 8 }, (_, i) => csvFile(`wheel_sheet_${i}.csv`, 1, 1));
      await dragFilesOnto(await mainWindow(), names);
      await session.waitFor(`return document.querySelectorAll('.sheet-tab-nav .nav-link').length >= 12`);
      await session.execute(`window.__wheel = [];
        document.querySelector('.sheet-tab-nav').addEventListener('wheel', (e) => window.__wheel.push(e.deltaY));`);
      assert.ok(await session.execute(`const n = document.querySelector('.sheet-tab-nav'); return n.scrollWidth > n.clientWidth`));
      await click(session, '.sheet-tab-nav', '5', 40);
      await session.waitFor(`return window.__wheel.length > 0`);
      await inputHandled(session);
      const [left, deltas, pageTop] = await session.execute(`return [document.querySelector('.sheet-tab-nav').scrollLeft,
        window.__wheel, document.scrollingElement.scrollTop]`);
      const sum = deltas.reduce((a, b) => a + b, 0);
      assert.ok(sum > 0, String(deltas));
      assert.equal(left, 2 * sum);
      assert.equal(pageTop, 0);
    });

    test('removing tabs: the active first gives the next, an inactive one keeps the active, the last sheet the landing page', async () => {
      let list = await tabs();
      await pageClick(session, `.nav-link[data-table="${list[0].table}"] .sheet-tab-name`);
      await session.waitFor(`return document.querySelector('.nav-link.active[data-table="${list[0].table}"]')`);
      await pageClick(session, `.nav-link[data-table="${list[0].table}"] .sheet-tab-close`);
      list = await session.waitFor(`const t = (() => { ${TABS} })(); return t.length === arguments[0] ? t : null;`, [list.length - 1]);
      assert.equal(list[0].active, true);

      const active = list[0].table;
      await pageClick(session, `.nav-link[data-table="${list[1].table}"] .sheet-tab-close`);
      list = await session.waitFor(`const t = (() => { ${TABS} })(); return t.length === arguments[0] ? t : null;`, [list.length - 1]);
      assert.equal(list.find((t) => t.active).table, active);

      const last = list[list.length - 1];
      await pageClick(session, `.nav-link[data-table="${last.table}"] .sheet-tab-name`);
      await session.waitFor(`return document.querySelector('.nav-link.active[data-table="${last.table}"]')`);
      await pageClick(session, `.nav-link[data-table="${last.table}"] .sheet-tab-close`);
      list = await session.waitFor(`const t = (() => { ${TABS} })(); return t.length === arguments[0] ? t : null;`, [list.length - 1]);
      assert.equal(list[0].active, true);

      while ((await tabs()).length > 0) {
        const n = (await tabs()).length;
        await pageClick(session, '.sheet-tab-close');
        await session.waitFor(`return document.querySelectorAll('.sheet-tab-nav .nav-link').length < arguments[0]`, [n]);
      }
      await session.waitFor(`return !!document.querySelector('.landing-page')`);
    });
  });

  describe('a sheet whose import fails after its answer', () => {
    let app;
    let session;
    before(async () => {
      // 1500 lines, then one of 666 fields: more columns than a sheet table holds.
      const lines = Array.from({ length: 1500 }, (_, i) => `${i + 1},a,b`);
      lines.push(Array.from({ length: 666 }, (_, k) => String(k)).join(','), 'after');
      writeFileSync(join(work, 'wide.csv'), lines.join('\n'));
      app = await startApp([join(work, 'wide.csv')]);
      session = app.session;
    });
    after(() => stopApp(app));

    const notices = () => session.execute(`return [...document.querySelectorAll('.loading-toasts .toast')].map((t) =>
      [t.classList.contains('failure-notice'), t.querySelector('.toast-header').textContent, t.querySelector('.toast-body').textContent])`);

    test('its loading ends with the rows so far and the error shown; it can be renamed, switched, exported and closed', async () => {
      await session.waitFor(`return !!document.querySelector('.failure-notice')`, [], 30_000);
      const [tab] = await session.execute(TABS);
      assert.equal(tab.loading, false);
      const [notice, ...rest] = await notices();
      assert.deepEqual(rest, [], 'no loading notice is left');
      assert.deepEqual(notice.slice(0, 2), [true, '読み込みエラー']);
      assert.match(notice[2], /^wide\.csv列数が上限の 665 列を超えています \(666 列\)$/);
      // The committed batch stays and is shown; the poll of invoke_info stops.
      await session.waitFor(`const v = window.__quorSheetView; const g = v && v.grid();
        return v.page().total === 1000 && g.countRows() === 1000 && !document.querySelector('.loading-overlay');`);
      await session.execute(`window.__infoCalls = 0;
        const bridge = window.__quorShell;
        window.__quorShell = { ...bridge, invoke: (cmd, args) => {
          if (cmd === 'invoke_info') window.__infoCalls += 1;
          return bridge.invoke(cmd, args);
        } };`);
      await sleep(2500);
      assert.equal(await session.execute('return window.__infoCalls'), 0);
      // The count sees the page's calls.
      await session.execute(`return window.__quorShell.invoke('invoke_info', { table: arguments[0] })`, [tab.table]);
      assert.equal(await session.execute('return window.__infoCalls'), 1);
      await settled(session);
      await saveScreenshot(session, 'import-failed.png');
      // The mode switch and the rename are open to it.
      assert.equal(await session.execute(`return document.getElementById('custom-toggle-switch').disabled`), false);
      await session.execute(`document.querySelector('button[data-tooltip="tooltip-csv-options"]').click()`);
      await session.waitFor(`return !!document.querySelector('.modal.show #advanced-table-name')`);
      assert.equal(await session.execute(`return document.querySelector('#advanced-table-name').readOnly`), false);
      await pressKeys('Escape');
      await session.waitFor(`return !document.querySelector('.modal')`);

      // Ctrl+S into a full disk: the export's error is shown, and no success is logged.
      await session.execute(`window.__logs = [];
        const log = console.log;
        console.log = (...a) => { window.__logs.push(a.join(' ')); log(...a); };`);
      await pressKeys('ctrl+s');
      await pressInFileDialog('ctrl+a');
      await xdotool('type', '--delay', '20', '/dev/full');
      await acceptFileDialog();
      await session.waitFor(`return document.querySelectorAll('.failure-notice').length === 2`, [], 30_000);
      const exported = (await notices())[1];
      assert.deepEqual(exported.slice(0, 2), [true, 'エクスポートエラー']);
      assert.match(exported[2], /^fullcannot write the file: ./);
      assert.deepEqual(await session.execute('return window.__logs.filter((l) => l.startsWith("CSV保存完了"))'), []);
      await settled(session);
      await saveScreenshot(session, 'export-failed.png');

      // Closed notices stay closed; the sheet closes.
      for (let n = 2; n > 0; n--) {
        await pageClick(session, '.failure-notice .btn-close');
        await session.waitFor(`return document.querySelectorAll('.failure-notice').length === arguments[0] - 1`, [n]);
      }
      await pageClick(session, '.sheet-tab-close');
      await session.waitFor(`return !!document.querySelector('.landing-page')`);
    });
  });
});

// The file's bytes once it exists and its size stays the same for a moment.
async function waitForFile(path, timeoutMs = 30_000) {
  let size = -1;
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline; await sleep(200)) {
    if (!existsSync(path)) continue;
    const now = readFileSync(path);
    if (now.length > 0 && now.length === size) return now;
    size = now.length;
  }
  throw new Error(`${path} was not written`);
}
