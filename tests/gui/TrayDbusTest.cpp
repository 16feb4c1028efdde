// The tray on a host that speaks D-Bus, without a desktop: this test is the StatusNotifierWatcher
// of a private session bus (run it under dbus-run-session and an X server). brin2 registers its
// item with it; the test then does what such a host does with a left click (Activate) and with the
// item's menu (GetLayout, Event "clicked"), against brin-server on loopback.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "tests/support/TempDir.h"

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
// The watcher is this very process, and brin2 asks it whether a host is there in the midst of
// its own work: every call here keeps answering while it waits.
constexpr QDBus::CallMode kWaitServing = QDBus::BlockWithGui;

// The watcher a panel runs: it takes the items' registrations and says a host is there.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit Watcher(QDBusConnection bus) : watch_(this) {
        watch_.setConnection(bus);
        watch_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&watch_, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString& name) {
                    if (items_.removeAll(name) > 0) emit StatusNotifierItemUnregistered(name);
                });
    }
    QStringList Items() const { return items_; }
    bool HostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

public slots:
    // An item names its bus name, or only its object path on the caller's name.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        const QString name = service.startsWith(u'/') ? message.service() : service;
        if (items_.contains(name)) return;
        items_.append(name);
        watch_.addWatchedService(name);
        emit StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
    QDBusServiceWatcher watch_;
};

// One item of a menu layout: its id and its label.
struct MenuItem {
    int id;
    QString label;
};

// The layout's items, depth first: (ia{sv}av), each child a variant holding the same.
void Walk(const QDBusArgument& node, QList<MenuItem>* items) {
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        Walk(qvariant_cast<QDBusArgument>(child.variant()), items);
    }
    node.endArray();
    node.endStructure();
    if (properties.contains(QStringLiteral("label")) &&
        properties.value(QStringLiteral("visible"), true).toBool())
        items->append({id, properties.value(QStringLiteral("label")).toString()});
}

QStringList Labels(const QList<MenuItem>& items) {
    QStringList labels;
    for (const MenuItem& item : items) labels << item.label;
    return labels;
}

// Whether a window of brin2 is on the screen (xdotool asks the X server).
bool WindowShown() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QStringLiteral("ver 1.2")});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0 &&
           !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

class TrayDbusTest : public QObject {
    Q_OBJECT

private:
    QDBusConnection bus_ = QDBusConnection::sessionBus();
    QString item_;  // the item's bus name, as registered

    QDBusMessage CallItem(const QString& interface, const QString& method,
                          const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            item_, interface == kMenuInterface ? MenuPath() : QStringLiteral("/StatusNotifierItem"),
            interface, method);
        call.setArguments(args);
        return bus_.call(call, kWaitServing, 30000);
    }
    QVariant ItemProperty(const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            item_, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call.setArguments({kItemInterface, name});
        const QDBusMessage reply = bus_.call(call, kWaitServing, 30000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant();
    }
    QString MenuPath() {
        return qvariant_cast<QDBusObjectPath>(ItemProperty(QStringLiteral("Menu"))).path();
    }
    QList<MenuItem> Layout() {
        const QDBusMessage reply =
            CallItem(kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QList<MenuItem> items;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            Walk(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), &items);
        return items;
    }
    // The first line of the tooltip's title: (s icon, a(iiay) pixmaps, s title, s text).
    QString ToolTipFirstLine() {
        const QDBusArgument tip =
            qvariant_cast<QDBusArgument>(ItemProperty(QStringLiteral("ToolTip")));
        QString icon, title, text;
        tip.beginStructure();
        tip >> icon;
        tip.beginArray();
        while (!tip.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            tip.beginStructure();
            tip >> width >> height >> pixels;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        return title.section(u'\n', 0, 0);
    }
    void Click(const QList<MenuItem>& items, const QString& label) {
        int id = -1;
        for (const MenuItem& item : items)
            if (item.label == label) id = item.id;
        QVERIFY2(id >= 0,
                 qPrintable(label + QStringLiteral(" not in ") + Labels(items).join(u',')));
        const QDBusMessage reply =
            CallItem(kMenuInterface, QStringLiteral("Event"),
                     {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

private slots:
    void activateShowsAndTheMenuWorksOverDbus() {
        if (!bus_.isConnected()) QSKIP("no session bus: run under dbus-run-session");
        Watcher watcher(bus_);
        QVERIFY(bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllProperties |
                                        QDBusConnection::ExportAllSignals));
        QVERIFY(bus_.registerService(kWatcherService));
        QSignalSpy registered(&watcher, &Watcher::StatusNotifierItemRegistered);

        TempDir dir;
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(
            QStringLiteral(BRIN_SERVER_PATH),
            {QStringLiteral("--demo"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QString log;
        QString port;
        const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:([0-9]+)"));
        QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromUtf8(server.readAll()),
                                  port = listening.match(log).captured(1), !port.isEmpty()),
                                 30000);
        // The demo account, its password stored scrambled in brin.ini as Connect stores it.
        QProcess cli;
        cli.start(QStringLiteral(BRIN_CLI_PATH),
                  {QStringLiteral("--server"), QStringLiteral("127.0.0.1"),
                   QStringLiteral("--port"), port, QStringLiteral("--login"),
                   QStringLiteral("demo"), QStringLiteral("--password-stdin"),
                   QStringLiteral("--save"), QStringLiteral("--once")});
        cli.write("demo\n");
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);

        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(BRIN2_PATH), {QStringLiteral("--hidden")});
        QTRY_COMPARE_WITH_TIMEOUT(registered.count(), 1, 30000);
        item_ = registered.at(0).at(0).toString();
        QVERIFY(bus_.interface()->isServiceRegistered(item_));
        QCOMPARE(ToolTipFirstLine(), QStringLiteral("Internet access"));
        QCOMPARE(
            Labels(Layout()),
            QStringList({QString::fromUtf8("Выход"), QString::fromUtf8("Окно программы"),
                         QString::fromUtf8("Подключить"), QString::fromUtf8("История баланса")}));

        // A host's left click: the hidden window comes back.
        QVERIFY(!WindowShown());
        const QDBusMessage activated = CallItem(kItemInterface, QStringLiteral("Activate"), {0, 0});
        QVERIFY2(activated.type() == QDBusMessage::ReplyMessage,
                 qPrintable(activated.errorMessage()));
        QTRY_VERIFY_WITH_TIMEOUT(WindowShown(), 30000);

        Click(Layout(), QString::fromUtf8("Подключить"));
        QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromUtf8(server.readAll()),
                                  log.contains(QStringLiteral("confirmed login 'demo'"))),
                                 30000);
        // The next tick swaps the menus.
        QTRY_VERIFY_WITH_TIMEOUT(Labels(Layout()).contains(QString::fromUtf8("Отключить")), 30000);
        const QList<MenuItem> connected = Layout();
        QVERIFY(!Labels(connected).contains(QString::fromUtf8("Подключить")));
        QCOMPARE(ToolTipFirstLine(), QStringLiteral("Internet access"));

        Click(connected, QString::fromUtf8("Выход"));
        // Waited for with the event loop running: brin2 may still ask the watcher on its way out.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 30000);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromUtf8(server.readAll()),
                                  log.contains(QStringLiteral("logout 'demo'"))),
                                 30000);
        // The item went with the program.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.Items().isEmpty(), 30000);
        QVERIFY(!bus_.interface()->isServiceRegistered(item_));
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TrayDbusTest)
#include "TrayDbusTest.moc"
