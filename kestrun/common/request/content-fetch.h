#pragma once

// Downloads of the operator's content (news pictures and videos, the desktop icon) into
// files, kept apart from the service requests: they run on a thread of their own with an
// HTTP/1.1 client of their own on Qt's sockets, so a content host that stalls, trickles
// or sends a header without end holds up nothing but its own download. Every bound a hostile host
// could stretch is set per download: the body's size, the response header's size, the
// whole time from the first connection attempt to the last byte, and a least pace.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace qRequest {

struct ContentBounds
{
    qint64 maxBodyBytes = 0;
    int maxHeaderBytes = 64 * 1024;
    // The whole transfer, connecting included.
    int maxSeconds = 60;
    // A transfer slower than minBytesPerSecond for paceWindowSeconds running ends (this
    // counts the wait for the first byte too).
    int minBytesPerSecond = 1024;
    int paceWindowSeconds = 20;
};

// Runs on the download's thread once the body is complete, on the file it was written to
// (not yet in its place); returns why it is refused, or an empty text to accept it.
using ContentCheck = std::function<QString(const QString &writtenFile)>;
// (whether the file is in its place, why not)
using ContentDone = std::function<void(bool ok, const QString &failure)>;

// Fetches an http or https address into `savePath`: the body goes to a new file beside it
// (savePath + "." + a random part + ".tmp", never one that exists), is checked, and only
// then replaces savePath (a link there is replaced, never followed). Redirects are not
// followed: only a 2xx answer with a body succeeds; anything else, a bound passed or the
// check's refusal removes the new file. `done` comes exactly once, on the thread of the
// application object, and never after `receiver` is gone. Called on that thread; returns
// the download's id.
quint64 fetchContent(const QUrl &url, const QString &savePath, const ContentBounds &bounds, ContentCheck check,
                     QObject *receiver, ContentDone done);

// Ends a download at once; its `done` does not come. Unknown ids are ignored.
void cancelContent(quint64 id);

} // namespace qRequest
