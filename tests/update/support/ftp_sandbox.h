// A private FTP server on 127.0.0.1 for one test: tests/support/ftp_server.py over a temporary folder.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FtpSandbox {
public:
    static constexpr char kUser[] = "frissito";
    static constexpr char kPassword[] = "Titkos-Jelszo-42";

    FtpSandbox() = default;
    ~FtpSandbox();
    FtpSandbox(const FtpSandbox&) = delete;
    FtpSandbox& operator=(const FtpSandbox&) = delete;

    // Starts the server; false (with the reason) when it cannot. With `tls` it accepts only FTP over
    // explicit TLS, with a self-signed certificate for 127.0.0.1 (certificate()). Each name in
    // `endless` is served as a file that grows while it is read (ftp_server.py --endless).
    bool start(QString* error, bool tls = false, const QStringList& endless = {});
    void stop();

    int port() const { return m_port; }
    // The folder the server serves (the user's home on the server).
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    // Every command received so far, "<COMMAND> <argument>", PASS arguments hidden.
    QStringList commands() const;
    // Forgets the commands received so far.
    void clearCommands();
    // The server's certificate (PEM), the one a client must trust; only with TLS.
    QString certificate() const { return m_dir.filePath(QStringLiteral("cert.pem")); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
