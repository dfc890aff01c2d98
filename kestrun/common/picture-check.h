#pragma once

// What a picture taken from outside will cost once decoded, read from the real headers of
// its payload rather than from what a decoder's reader reports: Qt's readers trust a
// container's directory (an ICO's says 256 x 256 for an embedded PNG of any size), give no
// size at all for some formats, and set no bound on what they allocate. Only the formats a
// page needs are accepted, recognised by their first bytes, whatever the file is called.
//
// A decoder reads more than the header: a PNG's text chunks are inflated and kept whole by
// Qt's reader, a JPEG's scans are each a pass over the whole picture. So the whole payload is
// walked as its decoder walks it, every PNG chunk with its CRC, every JPEG segment and scan,
// to its end, and a picture taken in keeps only what draws: a PNG its header, palette,
// transparency, image data, end and the fixed-size colour chunks (gAMA, cHRM, sRGB; an ICC
// profile is compressed and is dropped, an animation's chunks too, which leaves the PNG's
// default image); a JPEG its frame, tables, scans and the APP0 and APP14 segments (JFIF and
// Adobe's, which say how its colours are stored), without fill bytes and without what
// follows its end. A picture cut short (no PNG IEND, no JPEG EOI) is refused.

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
    // The bytes of the file that draw nothing (text, profiles, metadata, fill, anything after
    // the end): a picture taken in holds none.
    qint64 idleBytes = 0;
};

// An ICO holding more entries than this is refused: real icons hold a handful.
constexpr int kMaxIconEntries = 32;
// A JPEG of more scans than this is refused: a progressive one an encoder writes has about
// ten, and each scan costs its decoder a pass over the whole picture.
constexpr int kMaxJpegScans = 64;
// The 0xFF fill bytes a JPEG may have before a marker: encoders write none or a few.
constexpr int kMaxJpegFill = 64;
// Segments (tables, metadata, scan headers) of a JPEG, and chunks of a PNG.
constexpr int kMaxJpegSegments = 1024;
constexpr int kMaxPngChunks = 65536;

// Reads the facts of the picture in `device` (random access; read from its start, `size`
// bytes long, through a buffer) as a decoder would: a PNG chunk by chunk to its IEND, its
// size from IHDR; a JPEG segment by segment and scan by scan to its EOI, its size from the
// frame header (never found by searching for bytes); an ICO's entries at the offsets its
// directory gives (an embedded PNG walked as a PNG, a bitmap by its header with the
// directory's size as the reader takes it). False, with the reason, when the content is not
// one of `accepted`, is cut short, malformed, or passes a bound above.
bool readPictureFacts(QIODevice *device, qint64 size, PictureFormats accepted, PictureFacts *facts, QString *reason);

// `picture` with only what draws (the same bytes when nothing else is in it); empty, with
// the reason, when readPictureFacts refuses it.
QByteArray drawingPartsOf(const QByteArray &picture, PictureFormats accepted, QString *reason = nullptr);

// The check of a picture kept from outside, before anything decodes it: a regular file (not
// a link) of at most `maxBytes`, in one of the `accepted` formats, whose images together
// have at most `maxPixels` pixels, holding only what draws. `reason` receives why a file was
// refused; `size` the size of its largest image.
bool pictureWithinBounds(const QString &path, PictureFormats accepted, qint64 maxBytes, qint64 maxPixels,
                         QString *reason = nullptr, QSize *size = nullptr);

// The check of a new picture (the file a download wrote, before it takes its place): the
// bounds of pictureWithinBounds, what does not draw cut out of the file in place, and the
// file so written checked again.
bool admitPicture(const QString &path, PictureFormats accepted, qint64 maxBytes, qint64 maxPixels,
                  QString *reason = nullptr, QSize *size = nullptr);

} // namespace qCommon
