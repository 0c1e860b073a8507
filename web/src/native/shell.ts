// The page's only door to the desktop shell: engine commands, the shell's own
// commands, and events. Every call answers with the command's JSON value or
// rejects with its error text as a plain string.
import { tracked } from './idle';

interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

interface Bridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  addListener(event: string, fn: (e: ShellEvent<unknown>) => void): number;
  removeListener(event: string, id: number): void;
}

declare global {
  interface Window {
    __quorShell?: Bridge;
  }
}

const NOT_IN_SHELL = 'the page is not running in the desktop shell';

function bridge(): Bridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__quorShell;
}

// Calls a command by name: an engine command ("invoke_open", ...) or a shell
// command ("plugin:<plugin>|<command>").
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(NOT_IN_SHELL);
  return tracked(b.invoke(cmd, args) as Promise<T>);
}

function plugin<T>(name: string, command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(`plugin:${name}|${command}`, args);
}

export type UnlistenFn = () => Promise<void>;

// Listens for an event. The listener is registered with the shell before the
// promise settles, so no event sent after that is lost.
export async function listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<UnlistenFn> {
  const b = bridge();
  if (!b) throw NOT_IN_SHELL;
  const id = b.addListener(event, handler as (e: ShellEvent<unknown>) => void);
  try {
    await plugin('event', 'listen', { event });
  } catch (e) {
    b.removeListener(event, id);
    throw e;
  }
  let active = true;
  return async () => {
    if (!active) return;
    active = false;
    b.removeListener(event, id);
    await plugin('event', 'unlisten', { event });
  };
}

// Files dropped on this window; the payload is { paths }.
export const FILE_DROP_EVENT = 'window_file_drop';

export const getVersion = (): Promise<string> => plugin('app', 'version');

// Window commands act on the calling window unless a label is given.
export const setWindowTitle = (title: string, label?: string): Promise<void> =>
  plugin('window', 'set_title', { value: title, ...(label ? { label } : {}) });
export const setWindowFocus = (label?: string): Promise<void> =>
  plugin('window', 'set_focus', label ? { label } : {});
// The labels of every open window.
export const getAllWindows = (): Promise<string[]> => plugin('window', 'get_all_windows');

export interface WebviewWindowOptions {
  url: string; // a route of the page, e.g. "/editor/sql"
  title?: string;
  width?: number;
  height?: number;
}
// Opens a window showing the page at url; rejects if the label is taken.
export const createWebviewWindow = (label: string, options: WebviewWindowOptions): Promise<void> =>
  plugin('webview', 'create_webview_window', { label, ...options });

// The user's Documents folder.
export const documentDir = (): Promise<string> => plugin('path', 'resolve_directory', { directory: 'document' });

export interface DialogFilter {
  name: string;
  extensions: string[]; // without the dot; "*" for every file
}
export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}
export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string; // a folder, or a file name to propose
}
// null when the user cancels; an array when multiple is set.
export const openDialog = (options: OpenDialogOptions = {}): Promise<string | string[] | null> =>
  plugin('dialog', 'open', { ...options });
export const saveDialog = (options: SaveDialogOptions = {}): Promise<string | null> =>
  plugin('dialog', 'save', { ...options });

// The clipboard's text; "" when it holds none.
export const readClipboardText = (): Promise<string> => plugin('clipboard', 'read_text');
