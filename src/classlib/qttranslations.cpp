#include "qttranslations.h"

#include "logging/categories.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace classlib {

namespace {

Q_LOGGING_CATEGORY(lcMessages, logging::app::messages, QtInfoMsg)

} // namespace

void installQtTranslations()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The first of the locale's languages that Qt has words for: pt_BR, then pt...
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(translator);
        return;
    }
    // English is Qt's own language, and needs nothing.
    qCDebug(lcMessages).noquote() << "no Qt translations for" << QLocale().uiLanguages() << "in"
                                  << folder;
    delete translator;
}

} // namespace classlib
