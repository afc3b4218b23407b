#pragma once

#include <QObject>

#include <string>
#include <string_view>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace qm::app {

/// "5.18" from "5.18.00": the installed version without its last three characters.
std::string updateVersionKey(const std::string &installedVersion);

/// True when `text` names `key` as a whole version: not right after a digit or a '.', and not
/// followed by a digit. "5.18.01" and "V5.18" name 5.18; "15.18" and "5.180" do not.
bool mentionsVersion(std::string_view text, std::string_view key);

struct UpdateAddresses
{
    std::string site;          ///< its host names the connection failure
    std::string versionFile;   ///< a short text that names the current release
    std::string downloadsPage; ///< opened when the installed version is not named
};

// Help > Check for Updates: one request for the version text, answered by a message box when
// the reply has come. The interface stays alive meanwhile; nothing in the reply is run, opened
// or stored, and the page opened is always the configured downloads page.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    /// Bytes of the version text that are looked at; later ones are not fetched.
    static constexpr int kReadLimit = 1023;
    /// Characters of a server's reason phrase that a message shows: a line's length.
    static constexpr int kReasonLimit = 80;

    /// The manager and its proxy set-up are the caller's; timeoutMs bounds the whole transfer,
    /// however the bytes trickle in.
    UpdateCheck(QNetworkAccessManager &manager, int timeoutMs, QObject *parent = nullptr);
    ~UpdateCheck() override;

    /// Starts a check unless one is running; false then.
    bool start(const UpdateAddresses &addresses, const std::string &installedVersion);
    bool running() const { return m_reply != nullptr; }

signals:
    void finished();

private:
    void take(QNetworkReply &reply);
    void readAvailable();
    void replyFinished();
    void conclude();

    QNetworkAccessManager &m_manager;
    int m_timeoutMs;
    QTimer *m_deadline;
    bool m_timedOut = false;
    UpdateAddresses m_addresses;
    std::string m_key;
    QNetworkReply *m_reply = nullptr;
    std::string m_text;
    bool m_limitReached = false;
};

} // namespace qm::app
