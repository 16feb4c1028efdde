// Prints the window's language as the program chooses it in this environment, one fact a line:
//   language=en
//   locale=en-US
//   connect=Connect            (the Connect button's caption as the window shows it)
//   number=1,234.5             (a number in the default locale)
//   list=en-US en              (the platform's list it was chosen from)
// The language tests run it under each environment: the platform reads its list once per process.
#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

#include "ui/Translation.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const LanguageChoice choice = InstallTranslation(app);
    const QString text =
        QStringLiteral("language=%1\nlocale=%2\nconnect=%3\nnumber=%4\nlist=%5\n")
            .arg(choice.language == UiLanguage::English ? QStringLiteral("en")
                                                        : QStringLiteral("ru"),
                 choice.locale, QCoreApplication::translate("Brin2Dlg", "Подключить"),
                 QLocale().toString(1234.5, 'f', 1), PlatformLanguages().join(u' '));
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}
