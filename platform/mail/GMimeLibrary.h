#pragma once

// Opens the GMime library when the program opens it on first use; false when it cannot be
// opened. (Where the program links GMime directly, it is always there.)
bool OpenGMimeLibrary();
