#pragma once

// Videos made in the test, box by box and chunk by chunk, so that a table row can build a
// well-formed file or bend one part of it: MP4 (ISO base media) boxes and AVI (RIFF) chunks.
// Nothing here encodes a picture; the media data is zeros.

#include <QByteArray>
#include <QList>
#include <QSize>

namespace videos {

// ---- MP4 ----
// A box of `type` holding `body`, its size in 32 bits.
QByteArray box(const char *type, const QByteArray &body);
// The same with a full box's version and flags before the body.
QByteArray fullBox(const char *type, int version, const QByteArray &body);
// The file type box of an ordinary MP4.
QByteArray ftyp();
// A track header of version 0 or 1, presented at `size`.
QByteArray tkhd(QSize size, int version = 0);
// A handler of `kind` ("vide", "soun", "text").
QByteArray hdlr(const char *kind);
// A visual sample entry of `codec` coded at `size`.
QByteArray visualEntry(const char *codec, QSize size);
// A sample description holding `entries`, counting `count` of them (-1: as many as it holds).
QByteArray stsd(const QList<QByteArray> &entries, qint64 count = -1);
// A track: its header, then media of the handler and the sample description.
QByteArray trak(const QByteArray &header, const QByteArray &handler, const QByteArray &descriptions);
// A movie header box around a movie header and `children`.
QByteArray moov(const QList<QByteArray> &children);
// A whole MP4 of one video track of `codec`, coded and presented at `size`.
QByteArray mp4(QSize size, const char *codec = "avc1");
// A whole MP4: ftyp, moov { mvhd, `moovChildren` }, mdat, then `after`.
QByteArray mp4With(const QList<QByteArray> &moovChildren, const QByteArray &after = QByteArray());

// ---- AVI ----
// A chunk of `id` holding `data` (padded to an even length).
QByteArray chunk(const char *id, const QByteArray &data);
// A LIST of `type` holding `children`.
QByteArray list(const char *type, const QList<QByteArray> &children);
// The main header of a movie presented at `size`.
QByteArray avih(QSize size);
// A stream list: its header of `kind` ("vids", "auds", "txts"), and for a video its bitmap
// format coded at `size` in `codec` (a four-character code, or "" for uncompressed RGB).
QByteArray strl(const char *kind, const char *codec, QSize size);
// A whole AVI: RIFF "AVI " { hdrl { avih, `streams` }, movi { `movi` } }.
QByteArray aviWith(QSize presented, const QList<QByteArray> &streams, const QByteArray &movi = QByteArray());
// A whole AVI of one video stream of `codec` at `size` and `frames` frames of zeros (I420).
QByteArray avi(QSize size, const char *codec = "I420", int frames = 1);

// ---- pictures served as videos ----
// A PNG whose header says `size`, holding a few bytes of picture data and nothing else:
// 65535 x 65535 in well under 200 bytes.
QByteArray pngHeaderOnly(QSize size);

} // namespace videos
