#pragma once

// What a picture taken from outside will cost once decoded, read from the real headers of
// its payload rather than from what a decoder's reader reports: Qt's readers trust a
// container's directory (an ICO's says 256 x 256 for an embedded PNG of any size), give no
// size at all for some formats, and set no bound on what they allocate. Only the formats a
// page needs are accepted, recognised by their first bytes, whatever the file is called.

#include <QFlags>
#include <QSize>
#include <QString>

class QIODevice;

namespace qCommon {

enum class PictureFormat {
    Png = 0x1,
    Jpeg = 0x2,
    Ico = 0x4,  // icons only: a directory of PNG or bitmap entries
};
Q_DECLARE_FLAGS(PictureFormats, PictureFormat)
Q_DECLARE_OPERATORS_FOR_FLAGS(PictureFormats)

struct PictureFacts
{
    PictureFormat format = PictureFormat::Png;
    // The largest image it holds: the size a page decodes.
    QSize size;
    // The images it holds (an ICO's entries; 1 otherwise) and their pixels together, which
    // is what a decoder of every entry (an icon) allocates.
    int images = 0;
    qint64 pixels = 0;
};

// An ICO holding more entries than this is refused: real icons hold a handful.
constexpr int kMaxIconEntries = 32;

// Reads the facts of the picture in `device` (random access; read from its start, `size`
// bytes long) from the headers a decoder reads: a PNG's IHDR, a JPEG's frame header (found
// by walking its segments as the decoder does, never by searching for bytes), and for an
// ICO each entry's own header at the offset its directory gives (an embedded PNG's IHDR, or
// the bitmap's header with the directory's size as the reader takes it). False, with the
// reason, when the content is not one of `accepted`, is cut short or malformed.
bool readPictureFacts(QIODevice *device, qint64 size, PictureFormats accepted, PictureFacts *facts, QString *reason);

// The bound of a picture taken from outside, checked before anything decodes it: a regular
// file (not a link) of at most `maxBytes`, in one of the `accepted` formats, whose images
// together have at most `maxPixels` pixels. Only headers are read. `reason` receives why a
// file was refused; `size` the size of its largest image.
bool pictureWithinBounds(const QString &path, PictureFormats accepted, qint64 maxBytes, qint64 maxPixels,
                         QString *reason = nullptr, QSize *size = nullptr);

} // namespace qCommon
