// Constants the product names, named once.
export const APP_TITLE_PREFIX = 'CSV Quor v';
export const OVERLAY_Z_INDEX = 10061;
// Notices: above the tab strip and the status bar (1000), under the dialogs'
// backdrop (Bootstrap's 1050), so that no notice covers an open dialog.
export const TOAST_Z_INDEX = 1040;
export const TAB_NAME_MAX_LENGTH = 16;

export const NEW_SHEET_DEFAULT_COLUMNS = 5;
export const NEW_SHEET_DEFAULT_RECORDS = 100;

export const DEFAULT_PAGE_SIZE = 1000;
// A sheet view's total before its first information answer.
export const INITIAL_TOTAL = 100;
export const DEFAULT_COLUMN_WIDTH = 150;
export const ROW_HEADER_WIDTH = 100;
export const INFO_POLL_INTERVAL_MS = 1000;
export const FIRST_PAGE_DELAY_MS = 100;

export const CONSOLE_WINDOW_LABEL = 'editor-sql';
export const CONSOLE_ROUTE = '/editor/sql';
export const CONSOLE_WINDOW_WIDTH = 800;
export const CONSOLE_WINDOW_HEIGHT = 480;
