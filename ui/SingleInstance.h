// One window client per directory: the directory's lock (core's, the one brin-cli takes), and the
// channel through which a second start asks the running one to show its window.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/DirectoryLock.h"

// What a later start sends: the whole request, the same on every platform.
inline constexpr char kShowRequest[] = "show\n";

// The running window's end of the channel, a local socket of the platform's
// (SingleInstance_posix.cpp, SingleInstance_win.cpp).
class ShowRequestListener {
public:
    virtual ~ShowRequestListener() = default;
};

// Starts listening on `name` (after the lock said the name is ours); `onShow` runs for each
// request. nullptr when no channel can be made: later starts then find the directory busy.
std::unique_ptr<ShowRequestListener> ListenForShowRequests(const QString& name,
                                                           std::function<void()> onShow);
// Asks the window listening on `name` to show itself; false when none answers.
bool AskToShow(const QString& name);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum Outcome {
        Acquired,    // this process now owns the directory
        HandedOver,  // another brin2 owns it and was asked to show its window
        Busy,        // another client (brin-cli, or a brin2 that does not answer) owns it
        Failed,      // the lock cannot be made (a full disk that takes no new file)
    };

    // For the current directory; the lock file is shared with brin-cli's.
    SingleInstance();
    ~SingleInstance() override;

    // `holder` says who holds the directory when the outcome is Busy, and why the
    // lock cannot be made when it is Failed.
    Outcome Start(QString* holder);

    // The local socket's name: one per user and directory.
    static QString ServerName(const QString& directory);

signals:
    void ShowRequested();  // a later start on the same directory

private:
    DirectoryLock lock_;
    std::unique_ptr<ShowRequestListener> listener_;
};
