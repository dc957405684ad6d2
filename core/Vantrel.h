#pragma once
// The program block: creates the fifteen windows in their order and runs the event loop.

// Creates the windows, the main window first. The application object must exist.
void CreateForms();
// Destroys them in reverse order and clears their instance variables.
void DestroyForms();
// The whole program: application, the data folder's lock, windows, event loop. Returns the
// exit code (1 when another copy holds the data folder).
int RunVantrel(int argc, char** argv);
