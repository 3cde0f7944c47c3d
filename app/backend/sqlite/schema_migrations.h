// Forward migrations of the local database. No version is stored: every open runs the whole list
// and each step checks for itself whether it has work to do.
#pragma once

#include "base/future.h"
#include "platform/sqlite/database.h"

namespace app {

extern const char* const kLocalJobPartsDeclaration;
extern const char* const kDeletedJobPartsDeclaration;
extern const char* const kLocalJobTasksDeclaration;
extern const char* const kLocalJobTaskRemovalsDeclaration;

base::Future<void> applySqliteSchemaMigrations(sqlite::Database& db);

// Clears client text fields that hold the literal text "null".
base::Future<void> repairLiteralNullClientFields(sqlite::Executor& db);

}  // namespace app
