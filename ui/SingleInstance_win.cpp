// The hand-over channel on Windows: a named pipe through Qt's local socket.
#include <QLocalServer>
#include <QLocalSocket>

#include "ui/SingleInstance.h"

namespace {

class PipeListener : public ShowRequestListener {
public:
    explicit PipeListener(std::function<void()> onShow) : onShow_(std::move(onShow)) {}

    bool Listen(const QString& name) {
        // A pipe left by a brin2 that was killed would refuse the name; the lock says it is ours.
        QLocalServer::removeServer(name);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(name)) return false;
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
            while (QLocalSocket* socket = server_.nextPendingConnection()) {
                auto take = [this, socket] {
                    if (socket->peek(64).contains(kShowRequest)) {
                        socket->readAll();
                        onShow_();
                    }
                };
                QObject::connect(socket, &QLocalSocket::readyRead, &server_, take);
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                take();  // what came before the connection above
            }
        });
        return true;
    }

private:
    std::function<void()> onShow_;
    QLocalServer server_;
};

}  // namespace

std::unique_ptr<ShowRequestListener> ListenForShowRequests(const QString& name,
                                                           std::function<void()> onShow) {
    auto listener = std::make_unique<PipeListener>(std::move(onShow));
    if (!listener->Listen(name)) return nullptr;
    return listener;
}

bool AskToShow(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(500)) return false;
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}
