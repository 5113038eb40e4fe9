#pragma once
// A real FTP server on 127.0.0.1 for one test (tests/support/ftp_server.py on pyftpdlib), on a
// free port, stopped when the object goes; with tlsOptions() it requires TLS, with the test
// certificate that PresetExchangeSettings::begin has the transfers trust.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include "support/SharingTestServer.h"

class FtpServer {
public:
    // Starts the server serving `dir` with the given extra options; port() is 0 when it failed.
    explicit FtpServer(const QString& dir, const QStringList& options = {})
    {
        QStringList args{ QStringLiteral(LUMIVANE_SOURCE_DIR "/tests/support/ftp_server.py") };
        if (!dir.isEmpty()) args << QStringLiteral("--dir") << dir;
        args << options;
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The system interpreter, where Debian's python3-pyftpdlib lives.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                               : QStringLiteral("python3");
        m_process.start(python, args);
        if (!m_process.waitForStarted(10000)) return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~FtpServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // The options of a server that requires TLS with the test certificate.
    static QStringList tlsOptions()
    {
        return { QStringLiteral("--tls"), TestHttps::Server::certificateFile(), TestHttps::Server::keyFile() };
    }

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("ftp://127.0.0.1:%1/").arg(m_port); }

    // A port on 127.0.0.1 that nothing listens on (taken free, then released).
    static int closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    QProcess m_process;
    int m_port = 0;
};
