/*
 * Installs Qt's own Traditional Chinese texts once per process, so Qt's standard dialogs and
 * controls show them.
 */
#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kovamind {

void UseTraditionalChineseQtTexts()
{
    static QTranslator *translator = nullptr;
    // The static pointer makes later calls do nothing.
    if (translator || !QCoreApplication::instance())
        return;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
                      QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // With no translation file found, the pointer stays null, so a later call tries again.
        delete loaded;
        return;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
}

} // namespace kovamind
