// The file dialogs' filter of CSV files.
export const CSV_FILE_FILTER = { name: 'CSVファイル', extensions: ['csv'] };
