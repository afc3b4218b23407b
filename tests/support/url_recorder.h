#pragma once

#include <QObject>
#include <QUrl>

#include <vector>

namespace qm::test {

// Takes the place of the desktop's viewer: install it with
// QDesktopServices::setUrlHandler(scheme, &recorder, "open") and read what was opened.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.push_back(url); }
};

} // namespace qm::test
