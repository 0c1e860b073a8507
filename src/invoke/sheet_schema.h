// The sheet table's layout, named once: the fixed columns id, ordinal and
// deleted_at; for each CSV column N (from 1) its text column col_N and the
// two shadow columns col_N_real and col_N_date; which table columns are data
// columns; the statements that make the table, its columns and indexes; and
// how many CSV columns a table holds.
//
// Shadow values: the import stores in col_N_real the cell whose whole text is
// a decimal number (real_value in values.h), the page's edits the number the
// text begins with; only the import writes col_N_date. Only the import indexes
// the shadow columns; a created sheet has the three indexes of the fixed
// columns alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// The fixed columns, in table order.
inline constexpr char ID_COLUMN[] = "id";
inline constexpr char ORDINAL_COLUMN[] = "ordinal";
inline constexpr char DELETED_AT_COLUMN[] = "deleted_at";

// Tests of a row, and sheet order (ties go to the older row).
inline constexpr char LIVE_ROW_TEST[] = "deleted_at IS NULL";
// The same test in a form SQLite cannot answer from the deleted_at index.
inline constexpr char LIVE_ROW_TEST_UNINDEXED[] = "+deleted_at IS NULL";
inline constexpr char DELETED_ROW_TEST[] = "deleted_at IS NOT NULL";
inline constexpr char SHEET_ORDER[] = "ordinal ASC, id ASC";

// The three table columns of one CSV column.
enum class ColumnKind { Text, Real, Date };
inline constexpr ColumnKind COLUMN_KINDS[] = {ColumnKind::Text, ColumnKind::Real, ColumnKind::Date};

// "col_" and n, with "_real" or "_date" for a shadow column.
std::string data_column_name(uint64_t n, ColumnKind kind);

// The declared type: TEXT, REAL or INTEGER.
const char* column_type(ColumnKind kind);

// Whether a table column is one of the sheet's data columns: not when its
// name begins with "id", "ordinal" or "deleted_at" or ends with "_real" or
// "_date" (so a column added by hand as identifier or price_real is none).
bool is_data_column(std::string_view name);

// SQLite's columns a table, and the CSV columns a sheet table holds within
// them: 3 fixed columns and 3 for each CSV column.
inline constexpr uint32_t SQLITE_TABLE_COLUMNS = 2000;
inline constexpr uint32_t MAX_SHEET_COLUMNS = (SQLITE_TABLE_COLUMNS - 3) / 3;

// The four statements of a new sheet table: the table with its fixed
// columns, then the indexes "<t>_index" on id, "<t>_ordinal_index" and
// "<t>_deleted_at_index".
std::vector<std::string> sheet_table_statements(const std::string& table);

// ALTER TABLE "<t>" ADD COLUMN "col_N..." TYPE;
std::string add_column_statement(const std::string& table, uint64_t n, ColumnKind kind);

// The import's index on a shadow column, named "index_" + table + "_" +
// column: CREATE INDEX IF NOT EXISTS "index_<t>_col_N_real" ON "<t>"("col_N_real")
// With on_table, the index of that name on the table that took that name
// since (index names stay when a table is renamed).
std::string shadow_index_statement(const std::string& table, uint64_t n, ColumnKind kind,
                                   const std::string* on_table = nullptr);

}  // namespace quor
