// End-to-end tests of the dialogs with real X input (xdotool keys and
// clicks): while a dialog is open the keyboard is the dialog's, over a grid
// cell that is selected; what the dialogs draw (fields' text, the backdrop,
// labels, icons, tooltips); the new-sheet dialog's number fields.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { ARTIFACTS, PRODUCT, saveScreenshot, settled, sleep, startApp, stopApp, windowCentre, xdotool } from './util.mjs';
import { VIEW, csvFiles } from './grid_input.mjs';

process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const dir = mkdtempSync('/tmp/csv-quor-e2e-dialog-keys-');
const run = promisify(execFile);

// The main window's X id.
async function mainWindow() {
  return (await xdotool('search', '--onlyvisible', '--name', `^${PRODUCT}`)).split('\n')[0];
}

// Presses keys (xdotool names) in the main window.
async function keys(...names) {
  await xdotool('windowactivate', '--sync', await mainWindow()).catch(() => {});
  for (const k of names) await xdotool('key', '--clearmodifiers', k);
}

async function type(textValue) {
  await xdotool('windowactivate', '--sync', await mainWindow()).catch(() => {});
  await xdotool('type', '--delay', '30', '--', textValue);
}

// Two frames of the page drawn: what was moving has moved on.
const nextFrames = (session) =>
  session.executeAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');

// Where the page's top left corner is on the screen, from real pointer moves.
async function pageOrigin(session) {
  await session.execute(`window.__lastMove = null;
    if (!window.__moveSeen) {
      window.__moveSeen = true;
      window.addEventListener('mousemove', (e) => { window.__lastMove = [e.clientX, e.clientY]; }, true);
    }`);
  const [cx, cy] = await windowCentre(await mainWindow());
  // Two moves, so that the page sees one even where the pointer already was.
  await xdotool('mousemove', '--', String(cx - 7), String(cy - 7));
  await session.waitFor('return window.__lastMove', [], 3000).catch(() => null);
  await session.execute('window.__lastMove = null;');
  await xdotool('mousemove', '--', String(cx), String(cy));
  const [x, y] = await session.waitFor('return window.__lastMove');
  return [cx - x, cy - y];
}

// Moves the real pointer to the centre of the first element matching
// selector once it is still (a dialog slides in), and answers that point.
// A move that lands off the point (the page's origin on the screen learnt
// from a move before a resize) is corrected by the miss the page saw.
async function pointAt(session, selector) {
  const rectOf = `const e = document.querySelector(arguments[0]); if (!e) return null;
    const r = e.getBoundingClientRect(); return r.width > 0 ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null;`;
  let at = await session.waitFor(rectOf, [selector]);
  for (;;) {
    await nextFrames(session);
    const again = await session.waitFor(rectOf, [selector]);
    if (again[0] === at[0] && again[1] === at[1]) break;
    at = again;
  }
  await xdotool('windowactivate', '--sync', await mainWindow()).catch(() => {});
  let [ox, oy] = await pageOrigin(session);
  for (let attempt = 0; attempt < 4; attempt++) {
    await session.execute('window.__lastMove = null;');
    await xdotool('mousemove', '--', String(ox + at[0]), String(oy + at[1]));
    const seen = await session.waitFor('return window.__lastMove', [], 3000).catch(() => null);
    if (seen && Math.abs(seen[0] - at[0]) < 2 && Math.abs(seen[1] - at[1]) < 2) return at;
    if (seen) [ox, oy] = [ox + at[0] - seen[0], oy + at[1] - seen[1]];
    else await xdotool('mousemove_relative', '--', '3', '3');
  }
  throw new Error(`the pointer does not reach ${selector} at ${at}`);
}

// A press by the page's own click: for the layout cases at the smallest
// window, where what is judged is the dialog, not the pointer's way to it.
const pressIn = (session, selector) => session.execute('document.querySelector(arguments[0]).click();', [selector]);

async function realClick(session, selector) {
  await pointAt(session, selector);
  await xdotool('click', '1');
}

// Waits until read() answers expected (input is handled after xdotool
// returns); asserts the last answer otherwise.
async function until(read, expected, timeoutMs = 5000) {
  let last;
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline; await sleep(50)) {
    last = await read();
    if (JSON.stringify(last) === JSON.stringify(expected)) return;
  }
  assert.deepEqual(last, expected);
}

// Luminance (0-255) of the screenshot's pixels at the points.
async function pixels(png, points) {
  const file = join(dir, `shot-${process.hrtime.bigint()}.png`);
  writeFileSync(file, png);
  const out = [];
  for (const [x, y] of points) {
    const { stdout } = await run('convert', [file, '-crop', `1x1+${x}+${y}`, '-format', '%[fx:int(255*luminance)]', 'info:']);
    out.push(Number(stdout.trim()));
  }
  return out;
}

// The number of pixels that differ between two PNG images of the same size.
async function differingPixels(a, b) {
  const [fa, fb] = ['a', 'b'].map((n) => join(dir, `${n}-${process.hrtime.bigint()}.png`));
  writeFileSync(fa, a);
  writeFileSync(fb, b);
  const r = await run('compare', ['-metric', 'AE', '-fuzz', '10%', fa, fb, 'null:']).catch((e) => e);
  return Number(String(r.stderr).trim().split(/\s/)[0]);
}

// The part of a page screenshot that an element covers, as a PNG.
async function elementShot(session, css) {
  const [x, y, w, h] = await session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map(Math.round);`, [css]);
  const file = join(dir, `page-${process.hrtime.bigint()}.png`);
  writeFileSync(file, Buffer.from(await session.screenshot(), 'base64'));
  const { stdout } = await run('convert', [file, '-crop', `${w}x${h}+${x}+${y}`, '+repage', 'png:-'], { encoding: 'buffer' });
  return stdout;
}

const FILTER_BUTTON = '.ht_clone_top thead th button.mx-2';

// The dialogs, how a hand opens each and the control that has the focus then.
const DIALOGS = [
  { name: 'advanced-settings', open: 'button[data-tooltip="tooltip-csv-options"]', first: '#advanced-table-name', enter: true },
  { name: 'export', open: 'button[data-tooltip="tooltip-file-export"]', first: '#export-encoding' },
  { name: 'new-sheet', open: '.sheet-add-button', first: '#new-sheet-columns', enter: true },
  { name: 'sort-filter', open: FILTER_BUTTON, first: '#sort-order' },
  // The switch is a field: a click on it already takes the keys from the grid.
  { name: 'mode-switch', open: '#custom-toggle-switch', first: '.btn-close', field: true },
];

describe('the keyboard belongs to an open dialog', { timeout: 600_000 }, () => {
  let app;
  let s;
  const CELL = [5, 1];
  const EXPECTED = 'r6c2';

  const gridState = () => s.execute(`${VIEW}
    return { value: g.getDataAtCell(arguments[0], arguments[1]), selected: g.getSelectedLast() ?? null,
             pending: v.edits.pendingEntries.length, editor: !!(g.getActiveEditor() && g.getActiveEditor().isOpened()) };`, CELL);
  const dialogShown = (name) => s.waitFor(`return !!document.querySelector('.modal.show.${name}-dialog .modal-footer')`);
  const noDialog = () => s.waitFor(`return !document.querySelector('.modal')`, [], 10_000);
  const focusInDialog = () => s.execute(`const m = document.querySelector('.modal.show');
    return !!m && m.contains(document.activeElement) && document.activeElement !== m ? (document.activeElement.id || document.activeElement.className) : null;`);

  before(async () => {
    app = await startApp([csvFiles(dir)('keys.csv', 40, 3)]);
    s = app.session;
    await s.waitFor(`${VIEW} return !!g && g.countRows() === 40 && !document.querySelector('.loading-overlay')`);
  });

  after(() => stopApp(app));

  // A test that failed with its dialog open leaves none to the next one.
  beforeEach(async () => {
    if (!s) return;
    await s.execute(`document.querySelector('.modal.show .btn-close')?.click()`);
    await noDialog();
  });

  for (const d of DIALOGS) {
    test(`${d.name}: typed keys, Tab and Escape stay in the dialog; the grid takes keys again after`, async () => {
      await realClick(s, '.ht_master tbody tr:nth-child(6) td:nth-of-type(2)');
      await s.waitFor(`${VIEW} const l = g.getSelectedLast(); return !!l && l[0] === 5 && l[1] === 1;`);
      await realClick(s, d.open);
      await dialogShown(d.name);
      // The focus goes to the dialog's first field (or its first button).
      await s.waitFor(`return document.activeElement && document.activeElement.matches('.modal.show ' + arguments[0])`, [d.first], 5000)
        .catch(async () => assert.fail(`the focus is on ${await s.execute('return document.activeElement.outerHTML.slice(0, 120)')}`));

      await type('zzz');
      if (d.enter) await keys('Return');
      await keys('Tab');
      await s.waitFor(`return document.activeElement !== document.querySelector('.modal.show ' + arguments[0])`, [d.first], 5000);
      assert.ok(await focusInDialog(), 'Tab moved the focus out of the dialog');
      // Shift+Tab from the first control (the close button) goes round to
      // the last one, Tab from there back to the first.
      const CONTROLS = `const c = [...document.querySelectorAll('.modal.show button, .modal.show input, .modal.show select')]
        .filter((e) => !e.disabled && e.getClientRects().length > 0);`;
      await s.execute(`${CONTROLS} c[0].focus();`);
      await keys('shift+Tab');
      await s.waitFor(`${CONTROLS} return document.activeElement === c[c.length - 1];`, [], 5000);
      // The keys so far are handled once this one's move shows.
      await keys('Tab');
      await s.waitFor(`${CONTROLS} return document.activeElement === c[0];`, [], 5000);
      await settled(s);
      await saveScreenshot(s, `dialog-keys-${d.name}.png`);
      assert.deepEqual(await gridState(), { value: EXPECTED, selected: [5, 1, 5, 1], pending: 0, editor: false });

      // Escape closes the dialog as its close button does, over the selected cell.
      await keys('Escape');
      await noDialog();
      assert.deepEqual(await gridState(), { value: EXPECTED, selected: [5, 1, 5, 1], pending: 0, editor: false });
      if (d.field) return;
      // The grid has its keys back: Down moves its selection.
      await keys('Down');
      await s.waitFor(`${VIEW} const l = g.getSelectedLast(); return !!l && l[0] === 6 && l[1] === 1;`, [], 5000);
      await saveScreenshot(s, `dialog-keys-${d.name}-closed.png`);
      assert.equal((await gridState()).pending, 0);
    });
  }

  test('a field shows its underscores; selects draw with the same font', async () => {
    await realClick(s, 'button[data-tooltip="tooltip-csv-options"]');
    await dialogShown('advanced-settings');
    await realClick(s, '#advanced-table-name');
    const shotOf = async (value) => {
      await keys('ctrl+a');
      await type(value);
      await s.waitFor(`return document.querySelector('#advanced-table-name').value === arguments[0]`, [value]);
      // Away from the field, so that no caret is drawn.
      await keys('Tab');
      await s.waitFor(`return document.activeElement !== document.querySelector('#advanced-table-name')`);
      await settled(s);
      const png = await elementShot(s, '#advanced-table-name');
      await keys('shift+Tab');
      return png;
    };
    const underscore = await shotOf('sales_tbl');
    await saveScreenshot(s, 'dialog-field-underscore.png');
    const space = await shotOf('sales tbl');
    mkdirSync(ARTIFACTS, { recursive: true });
    writeFileSync(join(ARTIFACTS, 'dialog-field-underscore-field.png'), underscore);
    writeFileSync(join(ARTIFACTS, 'dialog-field-space-field.png'), space);
    assert.ok(await differingPixels(underscore, space) > 0, '"sales_tbl" is drawn as "sales tbl"');
    await keys('Escape');
    await noDialog();

    await realClick(s, 'button[data-tooltip="tooltip-file-export"]');
    await dialogShown('export');
    await s.execute(`document.querySelector('#export-encoding').focus()`);
    await keys('Down');
    await s.waitFor(`return document.querySelector('#export-encoding').value === 'Shift-JIS'`);
    await settled(s);
    await saveScreenshot(s, 'dialog-export-shift-jis.png');
    const fonts = await s.execute(`const f = (e) => getComputedStyle(e).fontFamily + ' ' + getComputedStyle(e).fontWeight;
      const probe = document.createElement('input'); probe.className = 'form-control'; document.querySelector('.modal.show .modal-body').appendChild(probe);
      const r = [f(document.querySelector('#export-encoding')), f(probe)]; probe.remove(); return r;`);
    assert.equal(fonts[0], fonts[1]);
    // Back to UTF-8, so that the dialog keeps its first choices.
    await keys('Up');
    await keys('Escape');
    await noDialog();
  });

  describe('at the window\'s minimum size of 800 x 480', () => {
    before(async () => {
      await s.cmd('POST', '/window/rect', { width: 800, height: 480 });
      await s.waitFor('return window.innerWidth === 800 && window.innerHeight === 480;');
    });

    test('the backdrop dims the whole window, the status bar and the right edge included', async () => {
      const W = 800;
      const H = 480;
      const points = [[W - 3, 120], [W - 3, 240], [W - 3, 360], [W - 8, 240], [3, H - 6], [30, H - 6], [W - 3, H - 6]];
      const undimmed = await pixels(Buffer.from(await s.screenshot(), 'base64'), points);
      await pressIn(s, 'button[data-tooltip="tooltip-csv-options"]');
      await dialogShown('advanced-settings');
      // Taller than the window, the dialog scrolls.
      assert.ok(await s.execute(`const m = document.querySelector('.modal.show'); return m.scrollHeight > m.clientHeight;`));
      await settled(s);
      const png = await saveScreenshot(s, 'dialog-backdrop-800x480.png');
      const dimmed = await pixels(png, points);
      points.forEach(([x, y], i) =>
        assert.ok(dimmed[i] <= undimmed[i] * 0.7 + 2, `(${x}, ${y}) is not dimmed: ${undimmed[i]} -> ${dimmed[i]}`));
      await keys('Escape');
      await noDialog();
    });

    test('the label "順序" stays on one line with an order chosen', async () => {
      await pressIn(s, FILTER_BUTTON);
      await dialogShown('sort-filter');
      await s.execute(`document.querySelector('#sort-order').focus()`);
      await keys('Down', 'Down');
      await s.waitFor(`return document.querySelector('#sort-order').value === 'desc' && !!document.querySelector('.modal.show .sort-badge')`);
      await settled(s);
      await saveScreenshot(s, 'dialog-sort-order-800x480.png');
      const label = await s.execute(`const l = document.querySelector('label[for="sort-order"]');
        const range = document.createRange(); range.selectNodeContents(l);
        return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.bottom))).size;`);
      assert.equal(label, 1, 'the label wraps');
      await keys('Escape');
      await noDialog();
    });

    test('the database-mode dialog draws its clipboard mark with the icon set', async () => {
      await pressIn(s, '#custom-toggle-switch');
      await dialogShown('mode-switch');
      // The dialog scrolls: the heading is brought into view for the screenshot.
      await s.execute(`[...document.querySelectorAll('.modal.show h6')].find((e) => e.textContent.includes('推奨用途')).scrollIntoView({ block: 'center' })`);
      await settled(s);
      await saveScreenshot(s, 'dialog-mode-switch-clipboard.png');
      const heading = await s.execute(`const h = [...document.querySelectorAll('.modal.show h6')].find((e) => e.textContent.includes('推奨用途'));
        return { text: h.textContent.trim(), icon: h.querySelector('svg')?.getAttribute('data-icon') ?? null };`);
      assert.deepEqual(heading, { text: '推奨用途', icon: 'clipboard' });
      await keys('Escape');
      await noDialog();
    });
  });

  test('the new-sheet dialog\'s fields show what is typed, the summary the counts', async () => {
    await s.cmd('POST', '/window/rect', { width: 1000, height: 700 });
    await s.waitFor('return window.innerWidth === 1000');
    const field = (id) => s.execute(`return document.getElementById(arguments[0]).value`, [id]);
    const summary = () => s.execute(`return document.querySelector('.new-sheet-dialog .text-info').textContent`);
    const createDisabled = () => s.execute(`return document.querySelector('.new-sheet-dialog .modal-footer .btn-primary').disabled`);
    await realClick(s, '.sheet-add-button');
    await dialogShown('new-sheet');
    await realClick(s, '#new-sheet-columns');
    await keys('ctrl+a');
    await type('-3');
    await until(() => field('new-sheet-columns'), '-3');
    assert.equal(await createDisabled(), true);
    assert.equal(await summary(), '-3列 × 100行の空のシートが作成されます');
    await saveScreenshot(s, 'dialog-new-sheet-minus-3.png');

    await realClick(s, '#new-sheet-records');
    await keys('ctrl+a', 'BackSpace');
    await until(() => field('new-sheet-records'), '');
    assert.equal(await summary(), '-3列 × 1行の空のシートが作成されます');
    await type('20');
    await until(() => field('new-sheet-records'), '20');
    await realClick(s, '#new-sheet-columns');
    await keys('ctrl+a', 'BackSpace');
    await type('0');
    await until(() => field('new-sheet-columns'), '0');
    assert.equal(await summary(), '1列 × 20行の空のシートが作成されます');
    assert.equal(await createDisabled(), false);
    // Leaving the field shows the count it stands for.
    await keys('Tab');
    await until(() => field('new-sheet-columns'), '1');
    await saveScreenshot(s, 'dialog-new-sheet-settled.png');
    await keys('Escape');
    await noDialog();
  });

  test('a tooltip goes with the pointer: none stays after its dialog closes', async () => {
    const tipShown = () => s.execute(`const t = document.querySelector('.tooltip');
      return !!t && t.classList.contains('show') && getComputedStyle(t).visibility !== 'hidden';`);
    await pointAt(s, 'button[data-tooltip="tooltip-file-export"]');
    await s.waitFor(`return !!document.querySelector('.tooltip.show')`, [], 5000);
    await xdotool('click', '1');
    await dialogShown('export');
    await settled(s);
    assert.equal(await tipShown(), false, 'a tooltip shows over the dialog');
    await realClick(s, '.modal.show .btn-close');
    await noDialog();
    // The pointer goes over the column headers.
    await pointAt(s, '.ht_clone_top thead th:nth-child(3)');
    await settled(s);
    await saveScreenshot(s, 'dialog-tooltip-after-close.png');
    assert.equal(await tipShown(), false, 'the tooltip stays after its dialog closed');
  });
});
