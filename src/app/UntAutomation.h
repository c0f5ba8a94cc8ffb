#pragma once
// A diagnostic for end-to-end runs. With VARNOLT_AUTOMATION naming a file, the visible top-level
// windows are written there whenever they change, one a line: the title, and for a message box a
// tab and its text. With VARNOLT_AUTOMATION_CLOSE_BOXES=1 a message box with a single button is
// then closed with that button, so a run can go past it. With VARNOLT_AUTOMATION_WIDGETS=1 the
// visible controls and their places on the screen go to the file's ".widgets" companion.
// VARNOLT_AUTOMATION_SHOW lists menu items or menus (by name, "," between) shown once the main
// window is up.
#include <QByteArray>

void StartAutomation();

// The lines of the ".widgets" companion for the windows visible now. Password fields show no text.
QByteArray AutomationWidgetMap();
