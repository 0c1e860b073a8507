/*
 * Builds the names, declared types and SQL text for a sheet table's columns and indexes.
 * data_column_name gives the name that add_column_statement and shadow_index_statement put in
 * their SQL, and column_type gives the declared type. is_data_column sorts a table's column names
 * back into data columns and others. Every table, column and index name in the SQL goes through
 * quote_ident.
 */
#include "sheet_schema.h"

#include "sql.h"

namespace quor {

std::string data_column_name(uint64_t n, ColumnKind kind) {
  // Example: n = 3 with Real gives "col_3_real"; with Text it gives "col_3".
  std::string name = "col_" + std::to_string(n);
  if (kind == ColumnKind::Real) name += "_real";
  if (kind == ColumnKind::Date) name += "_date";
  return name;
}

const char* column_type(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Text: return "TEXT";
    case ColumnKind::Real: return "REAL";
    case ColumnKind::Date: return "INTEGER";
  }
  // Reached only for a value outside the three enumerators.
  return "TEXT";
}

bool is_data_column(std::string_view name) {
  for (std::string_view prefix : {ID_COLUMN, ORDINAL_COLUMN, DELETED_AT_COLUMN}) {
    if (name.starts_with(prefix)) return false;
  }
  // Example: "col_2" is a data column, while "col_2_date" and "ordinal" are not.
  return !name.ends_with("_real") && !name.ends_with("_date");
}

std::vector<std::string> sheet_table_statements(const std::string& table) {
  const std::string t = quote_ident(table);
  const std::string id = ID_COLUMN, ordinal = ORDINAL_COLUMN, deleted_at = DELETED_AT_COLUMN;
  // CREATE TABLE must run before the three CREATE INDEX statements that refer to it. Example: for
  // table Tx the index names are "Tx_index", "Tx_ordinal_index" and "Tx_deleted_at_index".
  return {
      "CREATE TABLE " + t + " (" + id + " INTEGER PRIMARY KEY AUTOINCREMENT, " + ordinal + " REAL, " + deleted_at +
          " INTEGER DEFAULT NULL);",
      "CREATE INDEX " + quote_ident(table + "_index") + " ON " + t + " (" + id + ");",
      "CREATE INDEX " + quote_ident(table + "_" + ordinal + "_index") + " ON " + t + " (" + ordinal + ");",
      "CREATE INDEX " + quote_ident(table + "_" + deleted_at + "_index") + " ON " + t + " (" + deleted_at + ");",
  };
}

std::string add_column_statement(const std::string& table, uint64_t n, ColumnKind kind) {
  // Example: table T, n = 2 and Date give ALTER TABLE "T" ADD COLUMN "col_2_date" INTEGER;
  return "ALTER TABLE " + quote_ident(table) + " ADD COLUMN " + quote_ident(data_column_name(n, kind)) + " " +
         column_type(kind) + ";";
}

std::string shadow_index_statement(const std::string& table, uint64_t n, ColumnKind kind,
                                   const std::string* on_table) {
  const std::string column = data_column_name(n, kind);
  // The index name always comes from table, and only the ON target changes with on_table. The text
  // has no trailing semicolon, which prepare_single accepts either way.
  return "CREATE INDEX IF NOT EXISTS " + quote_ident("index_" + table + "_" + column) + " ON " +
         quote_ident(on_table ? *on_table : table) + "(" + quote_ident(column) + ")";
}

}  // namespace quor
