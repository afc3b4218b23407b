/*
 * Decides whether a target may go to the desktop and hands it to QDesktopServices if so. shellOpen
 * asks mayShellOpen first, and both turn the text into a URL through urlOf, so the check and the
 * opening read the same text alike. Folders take a separate path: openFolder uses folderUrl, which
 * never looks for a scheme, and demands an existing directory. Refusals and failures are logged
 * here, and the caller gets just the result code.
 */
#include "shell_open.h"

#include "platform/log.h"
#include "platform/paths.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace qm::platform {

static QUrl urlOf(const std::string &target)
{
    const QString text = QString::fromStdString(target);
    // "scheme:" of two letters or more is an address; a drive letter ("c:") would read as a
    // scheme too, but it and every other text is a file path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (isAbsolutePath(target) || !scheme.match(text).hasMatch())
        return QUrl::fromLocalFile(QString::fromStdString(GetFullPath(toNativePath(target))));
    // Strict parsing leaves a malformed address invalid instead of mending it, and mayShellOpen
    // then refuses it.
    return QUrl(text, QUrl::StrictMode);
}

bool mayShellOpen(const std::string &target, std::string *reason)
{
    auto refuse = [&](const std::string &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (target.empty())
        return refuse("nothing to open");
    const QUrl url = urlOf(target);
    if (!url.isValid())
        return refuse("not a valid address");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto"))
        return true;
    if (scheme != QLatin1String("file"))
        return refuse("addresses of the kind \"" + scheme.toStdString() + "\" are not opened");
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return refuse("the file does not exist");
    // Directories usually carry the execute bit too, so isFile keeps them from being taken for
    // programs.
    if (info.isFile() && info.isExecutable())
        return refuse("the file is a program");
    // These two are refused by suffix even without the execute bit, in upper or lower case:
    // "RUN.SH" gives "sh".
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("desktop") || suffix == QLatin1String("sh"))
        return refuse("the file is a program");
    return true;
}

ShellOpenResult shellOpen(const std::string &target)
{
    std::string reason;
    if (!mayShellOpen(target, &reason)) {
        log::warning("shell", "not opened: " + target + ": " + reason);
        return ShellOpenResult::Refused;
    }
    if (!QDesktopServices::openUrl(urlOf(target))) {
        log::warning("shell", "no viewer opened " + target);
        return ShellOpenResult::Failed;
    }
    return ShellOpenResult::Opened;
}

QUrl folderUrl(const std::string &folder)
{
    // An empty name stands for the current folder; "." gives GetFullPath something to resolve.
    const std::string native = toNativePath(folder.empty() ? std::string(".") : folder);
    return QUrl::fromLocalFile(QString::fromStdString(GetFullPath(native)));
}

ShellOpenResult openFolder(const std::string &folder)
{
    const QUrl url = folderUrl(folder);
    if (!QFileInfo(url.toLocalFile()).isDir()) {
        log::warning("shell", "not opened: " + folder + ": not a folder");
        return ShellOpenResult::Refused;
    }
    if (!QDesktopServices::openUrl(url)) {
        log::warning("shell", "no file manager opened " + folder);
        return ShellOpenResult::Failed;
    }
    return ShellOpenResult::Opened;
}

} // namespace qm::platform
