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
// text is a path below the game directory `gameDir`: joined to it with exactly one "/",
// cleaned, and refused unless the result is that directory or lies below it.
Link resolve(const QString &text, const QString &gameDir);

// Opens the link `text` (relative paths below the configured game directory). A failure
// shows the toast "Failed To Open URL" or "Failed To Open Folder" and is logged; an empty
// text does nothing. Whether something was opened.
bool open(const QString &text);

// Opens the configured game directory itself (the URL "file:///<game directory>/") for the
// game menu's folder entry. A failure is only logged, never shown: the folder may simply
// not exist yet. Whether it was opened.
bool openGameDir();

} // namespace windowLinks
