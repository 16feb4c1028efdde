// The window's language: the Russian texts it is written in, or English for a user who reads
// English before Russian.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

enum class UiLanguage { Russian, English };

struct LanguageChoice {
    UiLanguage language = UiLanguage::Russian;
    // The entry of the user's list that chose it ("en-GB"), whose formats numbers and dates then
    // follow; "ru" when no entry names a language the program has.
    QString locale = QStringLiteral("ru");
};

// The first of the user's languages, in the user's order (BCP 47 names as QLocale::uiLanguages()
// gives them: "de-DE", "en", "C"), that the program has. Russian, its own language, is one it
// has; a list without English before Russian, or with neither, gives Russian.
LanguageChoice ChooseLanguage(const QStringList& userLanguages);

// The platform's list of the user's languages: the Windows display languages; LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG on POSIX.
QStringList PlatformLanguages();

// Chooses from the platform's list, installs the embedded English translation when English wins
// and makes the chosen entry the default locale, so numbers and dates follow the language.
// Returns the choice as installed (Russian when the translation could not be loaded).
LanguageChoice InstallTranslation(QCoreApplication& app);
