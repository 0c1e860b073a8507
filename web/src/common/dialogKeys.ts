// While a dialog is open the keyboard is the dialog's. A grid takes its keys
// from the whole document, whatever holds the focus, as long as it listens:
// the grid that listens when the first dialog opens stops listening (one that
// starts meanwhile stops at once) and listens again when the last one closes.
// Tab and Shift+Tab go round the open dialog's own controls.
import Handsontable from 'handsontable';

// The typings describe the hooks' options only, not the registry that runs a
// hook added without a grid for every grid.
interface HookRegistry {
  add(key: 'afterListen' | 'afterUnlisten', callback: (this: Handsontable) => void): void;
}

let openDialogs = 0;
let listening: Handsontable | null = null; // the grid that takes the keys now
let held: Handsontable | null = null; // the grid that gets them back

function gridListens(grid: Handsontable): void {
  if (openDialogs === 0) {
    listening = grid;
    return;
  }
  held = grid;
  grid.unlisten();
}

function gridUnlistens(grid: Handsontable): void {
  if (listening === grid) listening = null;
}

const registry = Handsontable.hooks as unknown as HookRegistry;
registry.add('afterListen', function afterListen(this: Handsontable) {
  gridListens(this);
});
registry.add('afterUnlisten', function afterUnlisten(this: Handsontable) {
  gridUnlistens(this);
});

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

// The controls of a dialog that Tab can reach, in document order.
export function dialogControls(dialog: Element): HTMLElement[] {
  return Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (e) => !(e as HTMLButtonElement).disabled && e.tabIndex >= 0 && e.getClientRects().length > 0,
  );
}

// The dialog on top: the last one shown.
function topDialog(): Element | null {
  const shown = document.querySelectorAll('.modal.show');
  return shown.length > 0 ? shown[shown.length - 1] : null;
}

function cycleTab(e: KeyboardEvent): void {
  // Shift+Tab comes as the key "Unidentified" (GTK's ISO_Left_Tab) with the code "Tab".
  if (e.code !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey) return;
  const dialog = topDialog();
  if (!dialog) return;
  const controls = dialogControls(dialog);
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const first = controls[0];
  const last = controls[controls.length - 1];
  let to: HTMLElement | null = null;
  if (at < 0) to = e.shiftKey ? last : first;
  else if (e.shiftKey && at === 0) to = last;
  else if (!e.shiftKey && at === controls.length - 1) to = first;
  if (!to) return;
  e.preventDefault();
  to.focus();
}

// Takes the keyboard for a dialog that opens; the returned function gives
// it back when that dialog closes (once, however often it is called).
export function holdKeyboard(): () => void {
  if (openDialogs++ === 0) {
    held = listening;
    held?.unlisten();
    document.addEventListener('keydown', cycleTab, true);
  }
  let given = false;
  return () => {
    if (given) return;
    given = true;
    if (--openDialogs > 0) return;
    document.removeEventListener('keydown', cycleTab, true);
    const grid = held;
    held = null;
    if (grid && !grid.isDestroyed) grid.listen();
  };
}
