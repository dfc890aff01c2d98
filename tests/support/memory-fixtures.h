#pragma once

// What the tests of bounded input need: this process's memory figures from /proc, and a
// picture that is tiny on the wire but enormous once decoded.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace memory {

// A number of a process's /proc status ("VmHWM:", "VmRSS:"), in KiB, of this process or of
// the one with `pid`; -1 when absent.
qint64 statusKib(const char *name, qint64 pid = 0);

// Starts the peak (VmHWM) anew from the current size. False when the kernel refuses.
bool resetPeak();

// A picture of width x height in one colour, as a file of `format` ("PNG", "JPEG") holds it;
// with `text`, that text among its metadata (a PNG's "Source").
QByteArray plainPicture(int width, int height, const char *format, const QString &text = QString());

// A valid 8-bit grey PNG of width x height black pixels, compressed by zlib at its best:
// 20000 x 20000 (400 MB of pixels) takes about 400 KB. Made a row at a time, so making it
// holds no more than the compressed file.
QByteArray blankGreyPng(int width, int height);
// The same with an alpha channel, compressed for speed: a decoder makes 4 bytes of every
// pixel (20000 x 20000: 1.6 GB) of about 3.5 MB.
QByteArray blankGreyAlphaPng(int width, int height);

// One entry of an icon file: the size its directory lists (0 stands for 256) and what it
// holds (a PNG, or a bitmap from iconBitmap).
struct IconEntry
{
    QSize listed;
    QByteArray payload;
};
// An ICO file of these entries, each at the offset and length its directory gives.
QByteArray icoFile(const QList<IconEntry> &entries);
// A 32-bit bitmap entry of an icon (header, pixels, mask) of width x height.
QByteArray iconBitmap(int width, int height);

// An MNG of one width x height frame of black: the signature, its header and one PNG
// stream inside (compressed as blankGreyPng's).
QByteArray blankMng(int width, int height);

// A baseline JPEG of width x height grey pixels made by Qt, its frame header then set to
// `declared` (when valid): a header that says more than the data holds. With `decoy`, an
// APP1 segment holding the bytes of a frame header of 16 x 16 comes first, as a thumbnail
// inside metadata does.
QByteArray greyJpeg(int width, int height, QSize declared = QSize(), bool decoy = false);

// A PNG of width x height grey pixels (as blankGreyPng) followed by `chunks` zTXt chunks,
// each of about 8 KB that inflates to `inflated` bytes of text, before its end: what a PNG
// reader that keeps text holds is `chunks` x `inflated`.
QByteArray textBombPng(int width, int height, int chunks, int inflated = 7900000);

// A chunk of a PNG: length, type, data, CRC.
QByteArray pngChunk(const char type[4], const QByteArray &data);

// A JPEG (as greyJpeg) with `fill` bytes of 0xFF before its first segment's marker.
QByteArray fillJpeg(int width, int height, int fill);

// A progressive JPEG of width x height grey pixels made by Qt, its last scan then repeated
// until it holds `scans` scans (each one more pass of its decoder over the picture).
QByteArray manyScanJpeg(int width, int height, int scans);

} // namespace memory
