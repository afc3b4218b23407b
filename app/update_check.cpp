/*
 * Fetches a short version text over the network and tells the user whether it names the installed
 * release. start() resets the state and sends the request, readAvailable() gathers bytes up to the
 * limit, and replyFinished() picks the one message to show and then emits finished(). A deadline
 * timer and the read limit both end the transfer with abort(), so each leaves a flag that tells
 * its abort from a real network failure. A non-null m_reply marks a running check.
 */
#include "update_check.h"

#include "platform/gui/shell_open.h"
#include "platform/message_box.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace qm::app {

static constexpr const char *kUpToDate = "The installed IDE version is up to date.";
static constexpr const char *kNotUpToDate
    = "The installed IDE version is not up to date.  Opening Development Software Downloads "
      "page.";

// Drops the last three characters without looking at them; a string of three or fewer is returned
// whole, so "5.1" stays "5.1".
std::string updateVersionKey(const std::string &installedVersion)
{
    return installedVersion.size() > 3 ? installedVersion.substr(0, installedVersion.size() - 3)
                                       : installedVersion;
}

static bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool mentionsVersion(std::string_view text, std::string_view key)
{
    // find() matches an empty key at position 0, so without this an empty key could count as
    // named.
    if (key.empty())
        return false;
    // A hit inside a longer number does not end the search. In "15.18 5.18" the key "5.18" is
    // first found at 1, after a digit, and is refused; the next hit at 6 follows a space and ends
    // the text, so it counts.
    for (std::size_t at = text.find(key); at != std::string_view::npos;
         at = text.find(key, at + 1)) {
        const bool cleanStart = at == 0 || (!isDigit(text[at - 1]) && text[at - 1] != '.');
        const std::size_t end = at + key.size();
        const bool cleanEnd = end == text.size() || !isDigit(text[end]);
        if (cleanStart && cleanEnd)
            return true;
    }
    return false;
}

// Failures to reach the host at all, as against a host that answered with an error.
static bool unreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

static void tell(const std::string &text)
{
    platform::ShowMessage(text, platform::Icon::None, platform::Buttons::Ok);
}

UpdateCheck::UpdateCheck(QNetworkAccessManager &manager, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_timeoutMs(timeoutMs)
    , m_deadline(new QTimer(this))
{
    // The transfer time-out of a request restarts with every byte: a server that trickles
    // would hold the check for as long as it likes.
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        // Set before abort(), whose cancelled reply would otherwise be reported by replyFinished()
        // as an unreachable host.
        m_timedOut = true;
        m_reply->abort();
    });
}

UpdateCheck::~UpdateCheck()
{
    if (m_reply) {
        // Disconnected first, since abort() emits signals that must not reach an object being
        // destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool UpdateCheck::start(const UpdateAddresses &addresses, const std::string &installedVersion)
{
    // The reply stays set until replyFinished() has taken it, so a second start is refused even
    // when the transfer is over but its queued slot has not yet run.
    if (m_reply)
        return false;
    m_addresses = addresses;
    m_key = updateVersionKey(installedVersion);
    // What the last check left must go: an old m_limitReached would stop take() from reading, and
    // an old m_timedOut would report a time-out.
    m_text.clear();
    m_limitReached = false;
    m_timedOut = false;
    QNetworkRequest request(QUrl(QString::fromStdString(addresses.versionFile)));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("InetURL/1.0"));
    m_reply = m_manager.get(request);
    m_deadline->start(m_timeoutMs);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::replyFinished,
            Qt::QueuedConnection);
    return true;
}

// An error page is not a version text: only a 2xx body is read.
static bool successStatus(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP status the attribute converts to 0. That passes here, so that
    // replyFinished() judges such a reply by its network error instead.
    return status == 0 || (status >= 200 && status < 300);
}

void UpdateCheck::take(QNetworkReply &reply)
{
    // An aborted reply is closed and can no longer be read, while replyFinished() calls this for
    // every reply.
    if (m_limitReached || !reply.isOpen() || !successStatus(reply))
        return;
    // Asks only for the room left: with 1000 bytes held, at most 23 more are read, so the text
    // never exceeds 1023.
    m_text += reply.read(kReadLimit - qint64(m_text.size())).toStdString();
    m_limitReached = qint64(m_text.size()) >= kReadLimit;
}

void UpdateCheck::readAvailable()
{
    take(*m_reply);
    // Enough read: the rest is not fetched. The answer comes from the finished reply.
    if (m_limitReached)
        m_reply->abort();
}

// The server answered and then closed before the length it gave: reached, but not whole.
static bool cutShort(const QNetworkReply &reply)
{
    return reply.error() == QNetworkReply::RemoteHostClosedError
           && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Queued after the reply's end, so the boxes never open inside the reply's own signals.
void UpdateCheck::replyFinished()
{
    // Clearing m_reply first makes running() false and keeps the deadline's handler from aborting
    // a finished reply.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    if (!reply)
        return;
    reply->deleteLater();
    m_deadline->stop();
    // Picks up bytes that came in after the last readyRead was handled.
    take(*reply);
    const std::string address = m_addresses.versionFile;
    const std::string failed = "Could not check for updates: " + address + ": ";
    // The order of the cases matters. The two aborts made here come first because they also leave
    // an error on the reply. cutShort() goes before unreachable(), which counts the same
    // RemoteHostClosedError as a host that was not reached.
    if (m_timedOut) {
        tell(failed + "timed out");
    } else if (m_limitReached) {
        conclude();
    } else if (!successStatus(*reply)) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (reason.size() > kReasonLimit)
            reason = reason.left(kReasonLimit) + QStringLiteral("...");
        std::string text = std::to_string(status);
        if (!reason.isEmpty())
            text += " " + reason.toStdString();
        tell(failed + text);
    } else if (cutShort(*reply)) {
        tell(failed + "the answer was cut short");
    } else if (reply->error() == QNetworkReply::NoError) {
        conclude();
    } else if (unreachable(reply->error())) {
        const QString host = QUrl(QString::fromStdString(m_addresses.site)).host();
        tell("Could not connect to " + host.toStdString() + ".");
    } else {
        tell(failed + reply->errorString().toStdString());
    }
    emit finished();
}

void UpdateCheck::conclude()
{
    // The page is opened only after the message, and also when the text is empty, since an empty
    // text names no version.
    if (mentionsVersion(m_text, m_key)) {
        tell(kUpToDate);
        return;
    }
    tell(kNotUpToDate);
    platform::shellOpen(m_addresses.downloadsPage);
}

} // namespace qm::app
