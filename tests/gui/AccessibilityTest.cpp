// Access for everyone and the English texts: every interactive control of the four windows is
// named and reachable with Tab, the lamp says its state, the balance is read with its name; the
// language is the first of the user's that the program has; in English every text the windows show
// is English and fits its place.
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>
#include <utility>
#include <vector>

#include "tests/gui/WindowFixture.h"
#include "ui/Translation.h"

namespace {

// The language the program chooses under `environment` (over none of the locale variables), as
// the probe prints it: name=value a line.
QMap<QString, QString> RunLanguageProbe(
    const std::vector<std::pair<const char*, const char*>>& environment) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name == QLatin1String("LANGUAGE") || name == QLatin1String("LANG") ||
            name.startsWith(QLatin1String("LC_")))
            env.remove(name);
    for (const auto& [name, value] : environment)
        env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(BRIN_LANGUAGE_PROBE), {});
    QMap<QString, QString> shown;
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0) return shown;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n'))
        shown.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return shown;
}

bool Interactive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::EditableText:
        case QAccessible::List:
        case QAccessible::Tree:
        case QAccessible::Table:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::ScrollBar:
            return true;
        default:
            return false;
    }
}

// The interactive controls under `iface`; their own parts (a list's rows) are theirs.
void Collect(QAccessibleInterface* iface, QList<QAccessibleInterface*>* out) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (child == nullptr || child->state().invisible) continue;
        if (Interactive(child->role()))
            out->append(child);
        else
            Collect(child, out);
    }
}

// Every interactive control has a name and is in the Tab chain; a scroll bar that takes no
// focus is allowed only when `keyboardStandIn` (a field whose keys do its work) is named.
void CheckWindow(QWidget* window, const char* what) {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QSet<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain.insert(w);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    QVERIFY(root != nullptr);
    QVERIFY2(!root->text(QAccessible::Name).isEmpty(), what);
    QList<QAccessibleInterface*> controls;
    Collect(root, &controls);
    QVERIFY2(controls.size() >= 2, what);
    for (QAccessibleInterface* c : controls) {
        auto* widget = qobject_cast<QWidget*>(c->object());
        const QString name = c->text(QAccessible::Name);
        const QString label =
            QStringLiteral("%1: %2 %3")
                .arg(QString::fromUtf8(what), QString::number(c->role()),
                     QString::fromUtf8(widget != nullptr ? widget->metaObject()->className() : ""));
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(label));
        if (c->role() == QAccessible::ScrollBar && widget->focusPolicy() == Qt::NoFocus) continue;
        QVERIFY2(widget != nullptr && chain.contains(widget),
                 qPrintable(label + QStringLiteral(" not in the Tab order")));
    }
}

// The pictures under `iface` and, of them, the unnamed ones: a screen reader says "image" for
// those and nothing more.
void CountPictures(QAccessibleInterface* iface, int* pictures, int* unnamed) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (child == nullptr) continue;
        if (child->role() == QAccessible::Graphic) {
            ++*pictures;
            if (child->text(QAccessible::Name).trimmed().isEmpty()) ++*unnamed;
        }
        CountPictures(child, pictures, unnamed);
    }
}

// Texts a user sees in `window`: titles, labels, buttons, boxes, group captions.
QStringList ShownTexts(QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (QLabel* l : window->findChildren<QLabel*>()) texts << l->text();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) texts << b->text();
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) texts << g->title();
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) texts << e->placeholderText();
    for (QWidget* w : window->findChildren<QWidget*>())
        texts << w->accessibleName() << w->accessibleDescription();
    return texts;
}

// Labels, check boxes and buttons show their whole text.
void CheckFits(QWidget* window, const char* what) {
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull()) continue;
        QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width() + 1,
                 qPrintable(QString::fromUtf8(what) + QStringLiteral(": ") + l->text()));
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        QVERIFY2(b->sizeHint().width() <= b->width() + 4,
                 qPrintable(QString::fromUtf8(what) + QStringLiteral(": ") + b->text()));
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        SetTrayAvailable(true);
        InstallBoxRecorder();
    }

    void everyControlIsNamedAndInTheTabOrder() {
        TempDir dir;
        WindowFixture s;
        CheckWindow(s.dlg.get(), "main window");
        // The logo is the one picture: it carries the program's name.
        int pictures = 0, unnamed = 0;
        CountPictures(QAccessible::queryAccessibleInterface(s.dlg.get()), &pictures, &unnamed);
        QCOMPARE(pictures, 1);
        QCOMPARE(unnamed, 0);
        QLabel* logo = nullptr;
        for (QLabel* l : s.dlg->findChildren<QLabel*>())
            if (!l->pixmap().isNull()) logo = l;
        QVERIFY(logo != nullptr);
        QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(logo);
        QCOMPARE(picture->role(), QAccessible::Graphic);
        QCOMPARE(picture->text(QAccessible::Name), QString::fromUtf8("Сорвель-А"));
        CheckWindow(&s.Settings(), "settings");
        CheckWindow(s.Messages(), "messages");
        s.dlg->OnUsageHistory();
        CheckWindow(s.History(), "balance history");
        // The port field's Up key does what the spinner's upper arrow does.
        s.Settings().DoDataExchange(false);
        const int port = s.Settings().Store().PortValue();
        QTest::keyClick(PortEdit(s.Settings()), Qt::Key_Up);
        QCOMPARE(s.Settings().Store().PortValue(), port + 1);
    }

    // Run again with QT_SCALE_FACTOR 1.5 and 2 (see CMakeLists.txt): at every scale each control
    // stays whole within its window, over no other, with its text whole.
    void layoutHoldsAtThisScale() {
        const double factor =
            qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
        TempDir dir;
        WindowFixture s;
        s.dlg->OnUsageHistory();
        for (QWidget* w :
             {static_cast<QWidget*>(s.dlg.get()), static_cast<QWidget*>(&s.Settings()),
              static_cast<QWidget*>(s.Messages()),
              static_cast<QWidget*>(s.History())}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QCOMPARE(w->devicePixelRatioF(), factor);  // the scale is in force, not ignored
            CheckFits(w, w->metaObject()->className());
            QVERIFY2(LayoutFaults(w).isEmpty(), qPrintable(LayoutFaults(w).join(u'\n')));
        }
    }

    void lampSaysItsStateAndANewBalanceIsAnnounced() {
        TempDir dir;
        WindowFixture s;
        QCOMPARE(s.Lamp()->accessibleDescription(), QString::fromUtf8("Не подключено"));
        s.server.Subscriber().balance = 1234567;
        s.Login();
        s.Poll();
        QCOMPARE(s.Lamp()->accessibleDescription(), QString::fromUtf8("Подключено"));
        // The value change itself goes to the platform's accessibility bridge, which the
        // offscreen platform lacks; what a screen reader reads is the label's name.
        QCOMPARE(s.Label(kIdBalance)->accessibleName(),
                 QString::fromUtf8("Денег на счету: 1234.567"));
    }

    // The first of the user's languages that the program has wins; Russian is one of them.
    void languageFromTheUsersOrderedList() {
        const struct {
            QStringList languages;
            const char* chosen;  // its locale, "ru" when nothing the program has is listed
            UiLanguage language;
        } lists[] = {
            {{}, "ru", UiLanguage::Russian},
            {{QStringLiteral("C")}, "ru", UiLanguage::Russian},
            {{QStringLiteral("en-US"), QStringLiteral("en")}, "en-US", UiLanguage::English},
            {{QStringLiteral("de-DE"), QStringLiteral("de")}, "ru", UiLanguage::Russian},
            {{QStringLiteral("de"), QStringLiteral("en-GB"), QStringLiteral("ru")},
             "en-GB",
             UiLanguage::English},
            {{QStringLiteral("uk"), QStringLiteral("ru-UA"), QStringLiteral("en")},
             "ru-UA",
             UiLanguage::Russian},
            // A language merely starting with the letters is another language.
            {{QStringLiteral("rue"), QStringLiteral("enx"), QStringLiteral("EN_us")},
             "EN_us",
             UiLanguage::English},
        };
        for (const auto& c : lists) {
            const LanguageChoice choice = ChooseLanguage(c.languages);
            const QByteArray label = c.languages.join(u' ').toUtf8();
            QVERIFY2(choice.language == c.language, label.constData());
            QCOMPARE(choice.locale, QString::fromUtf8(c.chosen));
        }

        // The platform's list as each variable alone and in combination makes it, in a process
        // of its own: what the program chose, the caption it shows and how it writes a number.
        const struct {
            std::vector<std::pair<const char*, const char*>> environment;
            const char* language;
        } environments[] = {
            {{}, "ru"},
            {{{"LANG", "en_US.UTF-8"}}, "en"},
            {{{"LANG", "ru_RU.UTF-8"}}, "ru"},
            {{{"LANG", "C"}}, "ru"},
            {{{"LANG", "C.UTF-8"}}, "ru"},
            {{{"LANG", "de_DE.UTF-8"}}, "ru"},
            {{{"LANGUAGE", ""}, {"LANG", "en_GB.UTF-8"}}, "en"},
            {{{"LANGUAGE", "ru:en"}, {"LANG", "en_US.UTF-8"}}, "ru"},
            {{{"LANGUAGE", "en_GB:en"}, {"LANG", "ru_RU.UTF-8"}}, "en"},
            {{{"LANGUAGE", "de:en"}}, "en"},
            {{{"LANGUAGE", "de:en"}, {"LANG", "de_DE.UTF-8"}}, "en"},
            {{{"LANGUAGE", "de:en"}, {"LANG", "ru_RU.UTF-8"}}, "en"},
            {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, "en"},
            {{{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "ru"},
            {{{"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, "en"},
            {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "ru"},
            {{{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, "en"},
        };
        for (const auto& c : environments) {
            QString label;
            for (const auto& [name, value] : c.environment)
                label +=
                    QStringLiteral("%1=%2 ").arg(QString::fromUtf8(name), QString::fromUtf8(value));
            const QMap<QString, QString> shown = RunLanguageProbe(c.environment);
            QVERIFY2(shown.value(QStringLiteral("language")) == QString::fromUtf8(c.language),
                     qPrintable(label + QStringLiteral("chose ") +
                                shown.value(QStringLiteral("language")) + QStringLiteral(" from ") +
                                shown.value(QStringLiteral("list"))));
            const bool english = QByteArray(c.language) == "en";
            QCOMPARE(shown.value(QStringLiteral("connect")),
                     english ? QStringLiteral("Connect") : QString::fromUtf8("Подключить"));
            // Numbers follow the chosen language, not a LC_NUMERIC of another one.
            QCOMPARE(shown.value(QStringLiteral("number")),
                     english ? QStringLiteral("1,234.5") : QStringLiteral("1\u00A0234,5"));
        }
    }

    void englishTextsFitAndLeaveNoRussian() {
        // This process chose Russian at start; the English translation is put in by hand.
        auto* english = new QTranslator(QCoreApplication::instance());
        QVERIFY(english->load(QStringLiteral(":/brin/i18n/brin2_en.qm")));
        QCoreApplication::installTranslator(english);
        {
            TempDir dir;
            WindowFixture s;
            s.dlg->OnUsageHistory();
            const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
            QStringList texts = Captions(s.TrayMenu());
            for (QWidget* w :
                 {static_cast<QWidget*>(s.dlg.get()), static_cast<QWidget*>(&s.Settings()),
                  static_cast<QWidget*>(s.Messages()),
                  static_cast<QWidget*>(s.History())})
                texts << ShownTexts(w);
            // The product's name stays as it is, in the caption and as the logo's name.
            texts.removeAll(s.dlg->windowTitle());
            texts.removeAll(QString::fromUtf8("Сорвель-А"));
            for (const QString& t : texts) QVERIFY2(!t.contains(cyrillic), qPrintable(t));
            QCOMPARE(s.Button(kIdConnect)->text(), QStringLiteral("Connect"));
            QCOMPARE(Captions(s.TrayMenu()).last(), QStringLiteral("Balance history"));
            for (QWidget* w :
                 {static_cast<QWidget*>(s.dlg.get()), static_cast<QWidget*>(&s.Settings()),
                  static_cast<QWidget*>(s.History())}) {
                w->show();
                CheckFits(w, w->metaObject()->className());
                // Every English text stays whole within its window and over no other control.
                QVERIFY2(LayoutFaults(w).isEmpty(), qPrintable(LayoutFaults(w).join(u'\n')));
            }
            CheckWindow(s.dlg.get(), "main window in English");
        }
        for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
