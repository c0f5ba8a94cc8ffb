#pragma once
// Qt's own windows (file, print, preview and page-setup dialogs, standard buttons) speak Chinese:
// the translations Qt ships for its base module are loaded once at start-up.
#include <QString>

namespace varnolt::ui {

// Installs Qt's Simplified Chinese translations on the application; false when they are missing
// (the program then runs with Qt's English texts). A second call changes nothing.
bool InstallQtTranslations();
// The folder the translations are read from.
QString QtTranslationsFolder();

} // namespace varnolt::ui
