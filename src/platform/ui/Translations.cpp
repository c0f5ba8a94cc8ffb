/*
 * Loads Qt's Chinese base translations into the application object, which must already exist
 * because it becomes the translator's parent.
 */
#include "platform/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace varnolt::ui {

QString QtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool InstallQtTranslations()
{
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"), QtTranslationsFolder()) || !QCoreApplication::installTranslator(t)) {
        delete t;
        return false;
    }
    // Set only on success, so a failed call can be repeated later.
    installed = t;
    return true;
}

} // namespace varnolt::ui
