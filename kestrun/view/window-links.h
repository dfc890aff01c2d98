#pragma once

#include <QString>
#include <QUrl>

// The links the launcher's windows open from their pages (the news page's entries, the
// settings' about page, the game menu's folder entry): a web address as it is, anything
// else as a path inside the game directory, opened by the desktop's default handler.
namespace windowLinks {

struct Link
{
    QUrl url;         // empty when nothing may be opened
    bool web = false; // a web address (else a folder or file of the game directory)
};

// What `text` leads to: "http://" and "https://" (any case) stay web addresses; any other
// text is joined to the game directory `gameDir` without a separator, and refused when
// its ".." segments would lead out of that directory.
Link resolve(const QString &text, const QString &gameDir);

// Opens the link `text` (relative paths below the configured game directory). A failure
// shows the toast "Failed To Open URL" or "Failed To Open Folder" and is logged; an empty
// text does nothing. Whether something was opened.
bool open(const QString &text);

} // namespace windowLinks
