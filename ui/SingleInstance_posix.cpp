// The hand-over channel on Linux: a Unix-domain stream socket in the user's runtime directory
// (else the temporary directory), watched by the window's event loop. Written on the system's
// calls rather than Qt's local socket, whose network module with its libraries cost the window
// about 1.4 MB of memory and part of its start for this one "show".
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QSocketNotifier>
#include <cstring>
#include <map>

#include "ui/SingleInstance.h"

namespace {

constexpr size_t kMaxPending = 8;      // connections still sending; more are refused at once
constexpr size_t kRequestBytes = 64;   // a request is shorter; a longer one is nobody's
constexpr int kConnectWaitMs = 500;

// The socket's path: in $XDG_RUNTIME_DIR when that is the user's own private directory,
// where nobody else can plant or take the name; else in the temporary directory, as Qt's
// local socket has it.
bool SocketAddress(const QString& name, sockaddr_un* address) {
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st;
    const QByteArray dir = directory.toLocal8Bit();
    if (directory.isEmpty() || stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        directory = QDir::tempPath();
    const QByteArray path = QDir(directory).filePath(name).toLocal8Bit();
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

class SocketListener : public ShowRequestListener {
public:
    explicit SocketListener(std::function<void()> onShow) : onShow_(std::move(onShow)) {}

    ~SocketListener() override {
        for (auto& [fd, connection] : pending_) close(fd);
        pending_.clear();
        if (fd_ < 0) return;
        notifier_.reset();
        close(fd_);
        // Only the socket this window made: another may have replaced it meanwhile.
        struct stat st;
        if (lstat(address_.sun_path, &st) == 0 && st.st_dev == made_.st_dev &&
            st.st_ino == made_.st_ino)
            unlink(address_.sun_path);
    }

    bool Listen(const QString& name) {
        if (!SocketAddress(name, &address_)) return false;
        // What a brin2 that was killed left there; anything else at that name (a file or link
        // planted by another user) is left alone, and there is no channel.
        struct stat st;
        if (lstat(address_.sun_path, &st) == 0) {
            if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return false;
            unlink(address_.sun_path);
        }
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return false;
        const mode_t old = umask(077);  // the owner alone may connect
        const bool bound = bind(fd_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0;
        umask(old);
        if (!bound || listen(fd_, 4) != 0 || lstat(address_.sun_path, &made_) != 0) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { Accept(); });
        return true;
    }

private:
    struct Connection {
        std::unique_ptr<QSocketNotifier> notifier;
        std::string received;
    };

    void Accept() {
        for (;;) {
            const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            // Only this user's own starts: the socket's mode says so, and so does the peer.
            ucred peer = {};
            socklen_t size = sizeof peer;
            if (pending_.size() >= kMaxPending ||
                getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
                peer.uid != geteuid()) {
                close(fd);
                continue;
            }
            Connection& connection = pending_[fd];
            connection.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(connection.notifier.get(), &QSocketNotifier::activated,
                             connection.notifier.get(), [this, fd] { Read(fd); });
            Read(fd);  // what came with the connection
        }
    }

    void Read(int fd) {
        auto it = pending_.find(fd);
        if (it == pending_.end()) return;
        char buffer[kRequestBytes];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n > 0) it->second.received.append(buffer, static_cast<size_t>(n));
        const bool asked = it->second.received.find(kShowRequest) != std::string::npos;
        if (asked || n <= 0 || it->second.received.size() >= kRequestBytes) {
            // Closed before anything else runs: the handler may show the window.
            it->second.notifier.reset();
            pending_.erase(it);
            close(fd);
            if (asked) onShow_();
        }
    }

    std::function<void()> onShow_;
    sockaddr_un address_ = {};
    struct stat made_ = {};
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, Connection> pending_;
};

}  // namespace

std::unique_ptr<ShowRequestListener> ListenForShowRequests(const QString& name,
                                                           std::function<void()> onShow) {
    auto listener = std::make_unique<SocketListener>(std::move(onShow));
    if (!listener->Listen(name)) return nullptr;
    return listener;
}

bool AskToShow(const QString& name) {
    sockaddr_un address;
    if (!SocketAddress(name, &address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool sent = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd writable = {fd, POLLOUT, 0};
        if (poll(&writable, 1, kConnectWaitMs) == 1)
            sent = send(fd, kShowRequest, sizeof kShowRequest - 1, MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(sizeof kShowRequest - 1);
    }
    close(fd);
    return sent;
}
