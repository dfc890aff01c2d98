#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// The desktop's handler as far as the tests go: it records what it was asked to open, so
// nothing is ever started.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

    // The desktop cannot open addresses of this scheme (its handler is missing).
    void refuse(const char *scheme) { QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "missing"); }

public slots:
    void open(const QUrl &url) { opened << url; }
};
