// A named pipe in place of a file, with a sender at its other end: whoever opens the pipe for
// reading gets the sender's bytes and then the end of them. Nobody has to open it: the sender gives
// up when the test ends, so that a test of a program that leaves the pipe alone does not wait.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace zormina::test {

class PipeSender {
public:
    PipeSender(const QString& path, QByteArray bytes) : path_(path.toLocal8Bit()), bytes_(std::move(bytes)) {
        ::unlink(path_.constData());
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (made_) thread_ = std::thread([this] { send(); });
    }
    ~PipeSender() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::unlink(path_.constData());
    }
    bool made() const { return made_; }
    // Whether anybody opened the pipe for reading.
    bool opened() const { return opened_; }

private:
    void send() {
        // Without a reader the pipe cannot be opened for writing without waiting (ENXIO).
        while (!stop_) {
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                if (errno != ENXIO) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            opened_ = true;
            ::fcntl(fd, F_SETFL, 0);
            qsizetype at = 0;
            while (at < bytes_.size()) {
                const ssize_t n = ::write(fd, bytes_.constData() + at, size_t(bytes_.size() - at));
                if (n <= 0) break;
                at += n;
            }
            ::close(fd);
            return;
        }
    }

    QByteArray path_;
    QByteArray bytes_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

}  // namespace zormina::test
