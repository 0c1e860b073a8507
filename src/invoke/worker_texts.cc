/*
 * Defines the refusal texts declared in worker_texts.h; each builder splices decimal numbers into
 * fixed text, and too_many_columns_text also quotes the limit MAX_SHEET_COLUMNS from
 * sheet_schema.h.
 */
#include "worker_texts.h"

#include "sheet_schema.h"

namespace quor {

const char EXPORT_ONTO_DATABASE_TEXT[] = "作業中のデータベースファイルには書き出せません";
const char FILE_CHANGED_TEXT[] = "読み込み中にファイルが変更されました";
const char NO_DATABASE_FILE_TEXT[] = "データベースファイルのパスを指定してください";

std::string too_many_columns_text(uint64_t columns) {
  return "列数が上限の " + std::to_string(MAX_SHEET_COLUMNS) + " 列を超えています (" + std::to_string(columns) + " 列)";
}

std::string field_too_long_text(uint64_t line, int64_t limit) {
  return std::to_string(line) + " 行目のフィールドが上限の " + std::to_string(limit) + " バイトを超えています";
}

}  // namespace quor
