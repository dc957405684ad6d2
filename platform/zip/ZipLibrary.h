#pragma once

// Opens libzip where the program opens it on first use; false when it cannot be opened.
// (Where the program links libzip directly, it is always there.)
bool OpenZipLibrary();
