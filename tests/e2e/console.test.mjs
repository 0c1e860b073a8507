// End-to-end tests of the SQL console window: statements typed with real X
// key presses (xdotool), answers in tabs with their badges and grids, the
// rejected statements, clearing, the blank rule and Ctrl+Enter.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  CONSOLE, PRODUCT, ROOT_RENDERED, VERSION, inputHandled, saveScreenshot, settled, sleep, startApp, stopApp, xdotool,
} from './util.mjs';
// The main window's sheet view, through the hook the page sets under WebDriver.
import { VIEW } from './grid_input.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const CONSOLE_BUTTON = '[data-tooltip="tooltip-sql-exec"]';

// What the page shows: tab titles with their badges, the selected tab, the
// header badges, the run button and the hint.
const PAGE_STATE = `
  const text = (el) => el ? el.textContent.trim() : null;
  const tabs = [...document.querySelectorAll('#sql-editor-tabs .nav-link')];
  const header = document.querySelector('.shadow-sm');
  const runButton = [...header.querySelectorAll('button')].find((b) => b.textContent.includes('実行'));
  return {
    tabs: tabs.map((t) => ({ text: text(t), badge: text(t.querySelector('.badge')) })),
    active: tabs.findIndex((t) => t.classList.contains('active')),
    headerBadges: [...header.querySelectorAll('.badge')].map(text),
    runDisabled: runButton.disabled,
    hint: text([...document.querySelectorAll('h5')].find((h) => h.textContent.includes('SQLクエリを入力'))),
    overlay: !!document.querySelector('.loading-overlay'),
    error: text(document.querySelector('.console-error-text')),
  };`;

// The shown result card: its title, badges, column letters and cell texts.
const RESULT_CARD = `
  const card = document.querySelector('.tab-pane.active .card');
  if (!card) return null;
  const master = card.querySelector('.ht_master');
  if (!master) return null;
  return {
    title: card.querySelector('.card-header span').textContent.trim(),
    badges: [...card.querySelectorAll('.card-header .badge')].map((b) => b.textContent.trim()),
    letters: [...master.querySelectorAll('thead th')].map((th) => th.textContent.trim()).filter(Boolean),
    cells: [...master.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)),
  };`;

describe('the SQL console', { timeout: 300_000 }, () => {
  let app;
  let session;
  let mainHandle;
  let consoleHandle;
  let consoleWindow; // the console's X window
  let sheet; // the table of the sheet opened at start

  const state = () => session.execute(PAGE_STATE);
  // pred runs in the page: it sees only its arguments (the state and arg).
  const waitState = (pred, what, arg = null) =>
    session.waitFor(`const s = (() => {${PAGE_STATE}})(); return (${pred})(s, arguments[0]) ? s : null;`, [arg]).catch((e) => {
      throw new Error(`${what}: ${e.message}`);
    });

  // Real key presses go to the X window that has the focus.
  async function activateConsole() {
    for (let attempt = 0; attempt < 20; attempt++) {
      await xdotool('windowactivate', '--sync', consoleWindow).catch(() => {});
      if ((await xdotool('getactivewindow').catch(() => '')) === consoleWindow) return;
      await sleep(150);
    }
    throw new Error('the console window never became active');
  }

  async function focusEditor() {
    await activateConsole();
    await session.waitFor(`const t = document.querySelector('.monaco-editor textarea');
      if (!t) return false; t.focus(); return document.activeElement === t;`);
  }

  // Replaces the editor's text by typing it.
  async function typeQuery(text) {
    if ((await state()).active !== 0) await click(`//button[contains(., 'SQLエディタ')]`);
    await focusEditor();
    await xdotool('key', '--clearmodifiers', 'ctrl+a', 'BackSpace');
    if (/^[\x20-\x7e\n]*$/.test(text)) {
      if (text !== '') await xdotool('type', '--delay', '15', text);
    } else {
      // xdotool types a character outside the keymap by remapping a key for a
      // moment, which the web view may read too late: WebDriver types those.
      const area = await session.cmd('POST', '/element', { using: 'css selector', value: '.monaco-editor textarea' });
      await session.cmd('POST', `/element/${area[ELEMENT]}/value`, { text: text.replace(/\n/g, '\uE007') });
    }
    // X delivers the presses after xdotool has sent them: wait for the editor
    // to show the whole text (it draws spaces as no-break spaces).
    await session.waitFor(
      `const lines = document.querySelector('.monaco-editor .view-lines');
       return lines && lines.textContent.replace(/\u00a0/g, ' ') === arguments[0];`,
      [text.replace(/\n/g, '')],
    ).catch(async (e) => {
      const shown = await session.execute(`return document.querySelector('.monaco-editor .view-lines').textContent`);
      throw new Error(`the editor shows ${JSON.stringify(shown)}: ${e.message}`);
    });
  }

  // A click that meets the busy overlay is made again once it has gone, as a user would.
  async function click(xpath, using = 'xpath') {
    for (let attempt = 1; ; attempt++) {
      const found = await session.cmd('POST', '/element', { using, value: xpath });
      try {
        await session.cmd('POST', `/element/${found[ELEMENT]}/click`, {});
        return;
      } catch (e) {
        if (attempt === 10 || !String(e.message).includes('element click intercepted')) throw e;
        await sleep(300);
      }
    }
  }
  const clickCss = (css) => click(css, 'css selector');
  const clickRun = () => click(`//button[contains(., '実行')]`);
  async function clearResults() {
    await click(`//button[contains(., 'オプション')]`);
    await click(`//a[contains(., '結果をクリア')]`);
    await waitState((s) => s.tabs.length === 1 && s.active === 0, 'results cleared');
  }
  async function runAndWait(tabsBefore) {
    await clickRun();
    return waitState((s, n) => s.tabs.length === n + 1 && !s.overlay, 'a new result tab', tabsBefore);
  }

  // Runs trigger and waits until a run has started and ended: the busy overlay
  // came and went (React draws it before the engine can answer).
  async function runThrough(trigger) {
    await session.execute(`window.__e2eRun = { phase: 0 };
      window.__e2eRun.observer = new MutationObserver(() => {
        const shown = !!document.querySelector('.loading-overlay');
        if (shown && window.__e2eRun.phase === 0) window.__e2eRun.phase = 1;
        if (!shown && window.__e2eRun.phase === 1) window.__e2eRun.phase = 2;
      });
      window.__e2eRun.observer.observe(document.body, { childList: true, subtree: true });`);
    await trigger();
    await session.waitFor(`return window.__e2eRun.phase === 2`);
    await session.execute(`window.__e2eRun.observer.disconnect()`);
    return state();
  }
  const editorText = () =>
    session.execute(`return document.querySelector('.monaco-editor .view-lines').textContent.replace(/\u00a0/g, ' ')`);

  before(async () => {
    const file = join(mkdtempSync('/tmp/csv-quor-e2e-console-'), 'sheet.csv');
    writeFileSync(file, '1,2\n3,4');
    app = await startApp([file]);
    session = app.session;
    mainHandle = await session.windowHandle();
    // Loaded and idle: the reload after the import's end shows the busy overlay over the toolbar.
    sheet = await session.waitFor(
      `${VIEW} return g && g.countRows() === 2 && !document.querySelector('.sheet-tab-name .spinner') &&
         !document.querySelector('.loading-overlay') ? v.page().table : null;`,
    );
  });

  after(() => stopApp(app));

  test('the sheet toolbar opens the console; a second press focuses it instead of making another', async () => {
    await clickCss(CONSOLE_BUTTON);
    const deadline = Date.now() + 20_000;
    while (Date.now() < deadline && !consoleHandle) {
      consoleHandle = (await session.windowHandles()).find((h) => h !== mainHandle);
      if (!consoleHandle) await sleep(100);
    }
    assert.ok(consoleHandle, 'the driver sees the console window');
    consoleWindow = (await xdotool('search', '--sync', '--onlyvisible', '--name', 'SQL Editor$')).split('\n')[0];
    assert.equal(await xdotool('getwindowname', consoleWindow), `${PRODUCT} v${VERSION} - SQL Editor`);
    const mainWindow = (await xdotool('search', '--onlyvisible', '--name', `^${PRODUCT} v${VERSION}$`)).split('\n')[0];

    await xdotool('windowactivate', '--sync', mainWindow);
    await clickCss(CONSOLE_BUTTON);
    const deadlineFocus = Date.now() + 10_000;
    // No window is active for a moment while the focus moves.
    const active = () => xdotool('getactivewindow').catch(() => '');
    while (Date.now() < deadlineFocus && (await active()) !== consoleWindow) await sleep(100);
    assert.equal(await active(), consoleWindow, 'the console has the focus');
    assert.equal((await session.windowHandles()).length, 2);
    assert.deepEqual(await session.invoke('plugin:window|get_all_windows'), { ok: true, value: ['editor-sql', 'main'] });

    await session.switchToWindow(consoleHandle);
    await session.waitFor(ROOT_RENDERED);
    assert.equal(await session.execute('return location.pathname'), CONSOLE.url);
    await session.waitFor(`return !!document.querySelector('.monaco-editor textarea')`);
  });

  test('starts empty: the editor tab with its hint, no badges, "実行" disabled', async () => {
    const s = await state();
    assert.deepEqual(s.tabs, [{ text: 'SQLエディタ', badge: null }]);
    assert.equal(s.active, 0);
    assert.deepEqual(s.headerBadges, []);
    assert.equal(s.runDisabled, true);
    assert.equal(s.hint, 'SQLクエリを入力してください');
    await settled(session);
    await saveScreenshot(session, 'console-empty.png');
  });

  test('a SELECT of 3 rows and 2 columns adds "結果 #1" with its badges and values', async () => {
    await typeQuery('SELECT column1, column2 FROM (VALUES (1, 10), (2, NULL), (3, 30))');
    const before = await waitState((s) => !s.runDisabled, 'run enabled');
    assert.deepEqual(before.tabs, [{ text: 'SQLエディタ編集中', badge: '編集中' }]);
    assert.equal(before.hint, null);
    const s = await runAndWait(1);
    assert.deepEqual(s.tabs[1], { text: '結果 #13行', badge: '3行' });
    assert.equal(s.active, 1);
    assert.match(s.headerBadges[0], /^\d+ms$/);
    assert.equal(s.headerBadges[1], '1件の結果');
    const card = await session.waitFor(RESULT_CARD);
    assert.deepEqual(card, {
      title: 'クエリ結果 #1',
      badges: ['3行', '2列'],
      letters: ['A', 'B'],
      cells: [['1', '10'], ['2', ''], ['3', '30']],
    });
    await settled(session);
    await saveScreenshot(session, 'console-result.png');

    // A column's header sorts the result: the second click descending.
    const header = '.tab-pane.active .ht_clone_top thead th:nth-child(2) .columnSorting';
    await clickCss(header);
    await clickCss(header);
    const sorted = await session.waitFor(`const c = (() => { ${RESULT_CARD} })(); return c && c.cells[0][0] === '3' ? c : null;`);
    assert.deepEqual(sorted.cells, [['3', '30'], ['2', ''], ['1', '10']]);
  });

  test('an UPDATE of the sheet table adds a tab of 0 rows and 0 columns; the sheet shows it at its next load', async () => {
    const tabs = (await state()).tabs.length;
    await typeQuery(`UPDATE ${sheet} SET col_1 = 'changed' WHERE col_1 = '3'`);
    const s = await runAndWait(tabs);
    assert.deepEqual(s.tabs.at(-1).badge, '0行');
    const card = await session.waitFor(RESULT_CARD);
    assert.deepEqual([card.badges, card.letters, card.cells], [['0行', '0列'], ['A'], [['']]]);

    await session.switchToWindow(mainHandle);
    try {
      assert.equal(await session.execute(`${VIEW} return g.getDataAtCell(1, 0)`), '3', 'not told of the change');
      await clickCss('[data-tooltip="tooltip-sql-select"]');
      await session.waitFor(`${VIEW} return g && g.getDataAtCell(1, 0) === 'changed'`);
    } finally {
      await session.switchToWindow(consoleHandle);
    }
  });

  test('a rejected statement adds no tab, keeps the text and shows the engine\'s reason until the next run', async () => {
    for (const text of ['SELECT 1; SELECT 2', 'SELECT ?', 'SELEC 1', 'SELECT * FROM no_such_table']) {
      await typeQuery(text);
      const before = await state();
      const s = await runThrough(clickRun);
      assert.deepEqual([s.tabs, s.active, s.headerBadges], [before.tabs, 0, before.headerBadges], text);
      assert.equal(await editorText(), text);
      const engine = await session.invoke('invoke_query_console', { query: text });
      assert.equal(engine.ok, false);
      assert.equal(s.error, engine.error, text);
    }
    assert.match((await state()).error, /^no such table: no_such_table/);
    await settled(session);
    await saveScreenshot(session, 'console-error.png');
    await clickCss('.console-error .btn-close');
    await waitState((st) => st.error === null, 'the notice closed');

    await typeQuery('SELEC 1');
    assert.match((await runThrough(clickRun)).error, /^near "SELEC": syntax error/);
    const tabs = (await state()).tabs.length;
    await typeQuery('SELECT 1');
    const s = await runAndWait(tabs);
    assert.equal(s.error, null, 'a run that succeeds shows no reason');
  });

  test('"結果をクリア" empties the results, keeps the text, and numbering starts again at 1', async () => {
    await clearResults();
    await typeQuery('SELECT 7');
    await runAndWait(1);
    await runAndWait(2);
    assert.deepEqual((await state()).headerBadges.at(-1), '2件の結果');
    await clearResults();
    const cleared = await state();
    assert.deepEqual([cleared.tabs, cleared.headerBadges], [[{ text: 'SQLエディタ編集中', badge: '編集中' }], []]);
    assert.equal(await editorText(), 'SELECT 7');
    const s = await runAndWait(1);
    assert.equal(s.tabs[1].text, '結果 #11行');
  });

  test('a blank text disables "実行", shows the hint, and Ctrl+Enter does nothing', async () => {
    await clearResults();
    for (const text of ['', '   ', ' \u3000 \u3000', '\n\n\u3000 ']) {
      await typeQuery(text);
      const s = await state();
      assert.deepEqual([s.runDisabled, s.tabs[0].badge, s.hint], [true, null, 'SQLクエリを入力してください'], JSON.stringify(text));
      await inputHandled(session, 'key', '--clearmodifiers', 'ctrl+Return');
      assert.deepEqual((await state()).tabs.length, 1, JSON.stringify(text));
    }
  });

  test('Ctrl+Enter runs once inside the editor, and outside it with the main Enter key only', async () => {
    await clearResults();
    await typeQuery('SELECT 1, 2');
    // Inside the editor: its own command runs the text; the window does not run it again.
    await runThrough(() => xdotool('key', '--clearmodifiers', 'ctrl+Return'));
    await inputHandled(session);
    let s = await state();
    assert.deepEqual([s.tabs.length, s.active], [2, 1]);
    // The result tab is shown: the focus is outside the editor.
    assert.equal(await session.execute(`return !document.activeElement.closest('.monaco-editor')`), true);
    await inputHandled(session, 'key', '--clearmodifiers', 'ctrl+KP_Enter');
    assert.equal((await state()).tabs.length, 2, 'the keypad Enter does not run outside the editor');
    s = await runThrough(() => xdotool('key', '--clearmodifiers', 'ctrl+Return'));
    await inputHandled(session);
    s = await state();
    assert.deepEqual([s.tabs.length, s.active], [3, 2]);
    // The keypad Enter runs inside the editor.
    await typeQuery('SELECT 1, 2');
    s = await runThrough(() => xdotool('key', '--clearmodifiers', 'ctrl+KP_Enter'));
    assert.deepEqual([s.tabs.length, s.active], [4, 3]);
  });

  test('"クエリをコピー" writes the text to the clipboard', async () => {
    await typeQuery('SELECT 42');
    await click(`//button[contains(., 'オプション')]`);
    await click(`//a[contains(., 'クエリをコピー')]`);
    await session.switchToWindow(mainHandle);
    try {
      const deadline = Date.now() + 10_000;
      let read;
      while (Date.now() < deadline) {
        read = await session.invoke('plugin:clipboard|read_text');
        if (read.ok && read.value === 'SELECT 42') break;
        await sleep(100);
      }
      assert.deepEqual(read, { ok: true, value: 'SELECT 42' });
    } finally {
      await session.switchToWindow(consoleHandle);
    }
  });
});
