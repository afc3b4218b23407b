#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

namespace qm::test {

// A web server on 127.0.0.1 for the update check: each path answers with a status line and a
// body sent in pieces, 20 ms apart; a path it does not know gets no answer at all (the
// connection stays open). Header-only and without moc, so any test can take it.
class CannedHttpServer
{
public:
    struct Answer
    {
        std::string status = "200 OK";
        std::vector<std::string> pieces;
        /// "Name: value\r\n" lines; a Content-Length among them replaces the pieces' own (a
        /// body cut short).
        std::string extraHeaders;
    };

    CannedHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    void answer(const std::string &path, Answer answer) { m_answers[path] = std::move(answer); }
    void stop() { m_server.close(); }
    /// The request heads received, in order.
    const std::vector<std::string> &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_pending[socket] += socket->readAll().toStdString();
            const std::string &head = m_pending[socket];
            if (head.find("\r\n\r\n") == std::string::npos)
                return;
            m_requests.push_back(head);
            const std::size_t start = head.find(' ') + 1;
            const std::string path = head.substr(start, head.find(' ', start) - start);
            m_pending.erase(socket);
            const auto it = m_answers.find(path);
            if (it == m_answers.end())
                return;
            std::size_t length = 0;
            for (const std::string &piece : it->second.pieces)
                length += piece.size();
            const std::string &extra = it->second.extraHeaders;
            const std::string lengthLine
                = extra.find("Content-Length:") == std::string::npos
                      ? "Content-Length: " + std::to_string(length) + "\r\n"
                      : std::string();
            socket->write(("HTTP/1.1 " + it->second.status + "\r\nContent-Type: text/plain\r\n"
                           + extra + lengthLine + "Connection: close\r\n\r\n")
                              .c_str());
            sendPieces(socket, it->second.pieces, 0);
        });
    }

    void sendPieces(QTcpSocket *socket, std::vector<std::string> pieces, std::size_t next)
    {
        if (next == pieces.size()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(pieces[next].data(), qint64(pieces[next].size()));
        socket->flush();
        QTimer::singleShot(20, socket, [this, socket, pieces, next] {
            sendPieces(socket, pieces, next + 1);
        });
    }

    QTcpServer m_server;
    std::map<std::string, Answer> m_answers;
    std::map<QTcpSocket *, std::string> m_pending;
    std::vector<std::string> m_requests;
};

} // namespace qm::test
