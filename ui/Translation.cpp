// The embedded English translation, chosen by the user's ordered list of languages.
#include "ui/Translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

// Entries are tried in order, and the first whose leading letters are "ru" or "en" wins.
// "en_US.UTF-8" gives "en", while "de-DE" and "C" are skipped. An empty list gives Russian with
// "ru".
LanguageChoice ChooseLanguage(const QStringList& userLanguages) {
    for (const QString& entry : userLanguages) {
        // "en", "en-GB", "en_US.UTF-8": the language is what precedes the first separator.
        qsizetype end = 0;
        while (end < entry.size() && entry.at(end).isLetter()) ++end;
        const QStringView language = QStringView(entry).left(end);
        if (language.compare(QLatin1String("ru"), Qt::CaseInsensitive) == 0)
            return {UiLanguage::Russian, entry};
        if (language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
            return {UiLanguage::English, entry};
    }
    return {};
}

QStringList PlatformLanguages() {
    return QLocale::system().uiLanguages();
}

// The translator belongs to `app`. When it cannot be loaded, the choice falls back to Russian and
// "ru".
LanguageChoice InstallTranslation(QCoreApplication& app) {
    LanguageChoice choice = ChooseLanguage(PlatformLanguages());
    if (choice.language == UiLanguage::English) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QStringLiteral(":/brin/i18n/brin2_en.qm"))) {
            app.installTranslator(translator);
        } else {
            delete translator;
            choice = {};
        }
    }
    // The default locale is set in either case, e.g. to "en-GB" when that entry chose English.
    QLocale::setDefault(QLocale(choice.locale));
    return choice;
}
