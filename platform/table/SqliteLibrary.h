#pragma once

// Opens SQLite where the program opens it on first use; false when it cannot be opened.
// (Where the program links SQLite directly, it is always there.)
bool OpenSqliteLibrary();
