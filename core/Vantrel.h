#pragma once
// The program block: creates the fifteen windows in their order and runs the event loop.

// Creates the windows, the main window first. The application object must exist. The main
// window, the new-user window and the log-in window are made at once; the others, which the
// log-in window does not need, once it is on screen (or when the log-in ends, or its Help is
// asked for, whichever comes first): see CreateOtherForms.
void CreateForms();
// Makes those windows of the program that are not made yet, in their order.
void CreateOtherForms();
// Destroys them in reverse order and clears their instance variables.
void DestroyForms();
// The whole program: application, the data folder's lock, windows, event loop. Returns the
// exit code (1 when another copy holds the data folder).
int RunVantrel(int argc, char** argv);
