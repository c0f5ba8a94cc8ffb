#pragma once
// The program's start-up, from the entry to the main loop.

class QApplication;

// Runs the program in `app`; returns the process exit code.
int RunVarnolt(QApplication &app);
