// Keys whose default action in the web view the main window and the console
// window suppress (reload, find, developer tools and the like), matched by the
// physical key code.

const CTRL_CODES = new Set(['KeyS', 'KeyF', 'KeyR']);
const ANY_MODIFIER_CODES = new Set(['Escape', 'F1', 'F2', 'F3', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12']);

export const SUPPRESSED_KEYS = { withCtrl: CTRL_CODES, always: ANY_MODIFIER_CODES } as const;

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
}

// True when the press belongs to SUPPRESSED_KEYS (Shift or Alt do not matter).
export function isSuppressedKey(press: KeyPress): boolean {
  if (ANY_MODIFIER_CODES.has(press.code)) return true;
  return press.ctrlKey && CTRL_CODES.has(press.code);
}

export interface EditKeyPress extends KeyPress {
  key: string;
  altKey: boolean;
  metaKey: boolean;
}

const EDIT_KEYS = new Set(['Enter', 'Backspace', 'Delete', 'F2', 'Process', 'Unidentified']);
const EDIT_CTRL_CODES = new Set(['KeyV', 'KeyX', 'KeyZ', 'KeyY']);

// True when the press would change a grid's cells: a typed character (also
// through an input method), Enter or F2 (which open the cell editor),
// Backspace, Delete, and Ctrl with V, X, Z or Y (paste, cut, undo, redo).
export function isEditKey(press: EditKeyPress): boolean {
  if (press.ctrlKey || press.metaKey) return EDIT_CTRL_CODES.has(press.code);
  if (press.altKey) return false;
  return [...press.key].length === 1 || EDIT_KEYS.has(press.key);
}
