/*
 * Re-reads a finished SQL statement and refuses it at the first piece that neither the catalog nor
 * the builder's fixed wording accounts for. The allowed names and type words are gathered first,
 * then one left-to-right scan sorts the text into quoted identifiers, string literals, bare words
 * and single characters. Nothing is kept between calls except the constant word list. A new
 * keyword, SQL function or alias form in the SQL builder has to be admitted here as well, or
 * statements that use it are refused.
 */
#include "backend/server/rest/sql_audit.h"

#include <cctype>
#include <set>

namespace backend::rest {
namespace {

// Matching is exact and case-sensitive: the list holds SELECT but not select. The set is built on
// the first call and shared by later ones.
const std::set<std::string>& vocabulary() {
  static const std::set<std::string> words{"SELECT",
                                           "FROM",
                                           "WHERE",
                                           "AND",
                                           "OR",
                                           "NOT",
                                           "EXISTS",
                                           "coalesce",
                                           "json_agg",
                                           "json",
                                           "text",
                                           "count",
                                           "NULL",
                                           "AS",
                                           "row_to_json",
                                           "LIMIT",
                                           "OFFSET",
                                           "bigint",
                                           "ORDER",
                                           "BY",
                                           "ASC",
                                           "DESC",
                                           "NULLS",
                                           "FIRST",
                                           "LAST",
                                           "IN",
                                           "IS",
                                           "TRUE",
                                           "FALSE",
                                           "UNKNOWN",
                                           "LIKE",
                                           "ILIKE",
                                           "ANY",
                                           "ALL",
                                           "DISTINCT",
                                           "to_tsvector",
                                           "to_tsquery",
                                           "plainto_tsquery",
                                           "phraseto_tsquery",
                                           "websearch_to_tsquery",
                                           "regconfig",
                                           "WITH",
                                           "INSERT",
                                           "INTO",
                                           "UPDATE",
                                           "SET",
                                           "DELETE",
                                           "RETURNING",
                                           "DEFAULT",
                                           "VALUES",
                                           "ON",
                                           "CONFLICT",
                                           "DO",
                                           "NOTHING",
                                           "EXCLUDED",
                                           "json_populate_recordset",
                                           "json_populate_record",
                                           "json_to_record",
                                           "CROSS",
                                           "JOIN",
                                           "LATERAL",
                                           "to_json",
                                           "to_json",
                                           "_m",
                                           "_r",
                                           "_j",
                                           "_a",
                                           "_s",
                                           "_v"};
  return words;
}

// Accepts the two numbered alias forms the builder generates: t plus digits for a table, and _st
// plus digits for the subquery wrapped around an embed. So t12 and _st3 pass, while a bare t fails
// for want of a digit and t1x fails on its last character.
bool ownAlias(const std::string& w) {
  size_t i = w.rfind("_st", 0) == 0 ? 3 : w.rfind("t", 0) == 0 ? 1 : std::string::npos;
  if (i == std::string::npos || i >= w.size()) return false;
  for (; i < w.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(w[i]))) return false;
  return true;
}

}  // namespace

std::string auditSql(const BuiltSql& built, const Catalog& catalog) {
  std::set<std::string> names(built.outputKeys.begin(), built.outputKeys.end());
  std::set<std::string> typeWords;
  names.insert("");
  for (const auto& s : catalog.schemas) names.insert(s);
  // A type name can hold several words, and the scan below sees them one at a time, so they are
  // stored split: "timestamp with time zone" gives four entries. The space appended to the text
  // flushes the last word, which would otherwise be lost.
  auto addTypeWords = [&](const std::string& type) {
    std::string w;
    for (char c : type + " ") {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        w += c;
      } else if (!w.empty()) {
        typeWords.insert(w);
        w.clear();
      }
    }
  };
  for (const auto& [k, t] : catalog.tables) {
    names.insert(t.name);
    for (const auto& c : t.columns) {
      names.insert(c.name);
      addTypeWords(c.type);
    }
  }
  for (const auto& [k, f] : catalog.functions) {
    names.insert(f.name);
    // Argument types are needed because rpc writes them into the statement, as a cast or as the
    // column types of the argument record.
    for (const auto& a : f.args) {
      names.insert(a.name);
      addTypeWords(a.type);
    }
    for (const auto& c : f.returnColumns) names.insert(c.name);
  }
  const std::string& sql = built.sql;
  for (size_t i = 0; i < sql.size();) {
    char c = sql[i];
    if (c == '"') {
      // Undoes the quoting before the lookup, since the catalog holds raw names: a doubled quote
      // stands for one quote inside the name, so "a""b" is looked up as a"b.
      std::string ident;
      size_t j = i + 1;
      for (; j < sql.size(); ++j) {
        if (sql[j] == '"') {
          if (j + 1 < sql.size() && sql[j + 1] == '"') {
            ident += '"';
            ++j;
            continue;
          }
          break;
        }
        ident += sql[j];
      }
      // The loop leaves j on the closing quote; reaching the end of the text means there was none.
      if (j >= sql.size()) return "unterminated identifier at " + std::to_string(i);
      if (!names.count(ident)) return "identifier not from the catalog: " + ident;
      i = j + 1;
      continue;
    }
    if (c == '\'') {
      // The empty JSON array is the one literal the builder writes. Request values travel as
      // numbered parameters, so another literal means a value ended up in the text.
      if (sql.compare(i, 4, "'[]'") != 0) return "string literal at " + std::to_string(i);
      i += 4;
      continue;
    }
    // A word starts with a letter or underscore and may contain digits, so t10 is read whole. A
    // placeholder such as $12 does not come here: its characters pass one by one further down.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
        ++j;
      std::string w = sql.substr(i, j - i);
      if (!vocabulary().count(w) && !ownAlias(w) && !typeWords.count(w))
        return "word not from the builder: " + w;
      i = j;
      continue;
    }
    // What remains is digits, spaces and the punctuation of the builder's operators, casts and
    // placeholders. A semicolon is not in the list, so a second statement cannot be appended.
    if (!(std::isdigit(static_cast<unsigned char>(c)) ||
          std::string(" (),.*=<>!~@&|-$:[]").find(c) != std::string::npos))
      return std::string("character not from the builder: ") + c;
    ++i;
  }
  return "";
}

}  // namespace backend::rest
