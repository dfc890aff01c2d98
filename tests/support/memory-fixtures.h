#pragma once

// What the tests of bounded input need: this process's memory figures from /proc, and a
// picture that is tiny on the wire but enormous once decoded.

#include <QByteArray>
#include <QtGlobal>

namespace memory {

// A number of this process's /proc status ("VmHWM:", "VmRSS:"), in KiB; -1 when absent.
qint64 statusKib(const char *name);

// Starts the peak (VmHWM) anew from the current size. False when the kernel refuses.
bool resetPeak();

// A valid 8-bit grey PNG of width x height black pixels, compressed by zlib at its best:
// 20000 x 20000 (400 MB of pixels) takes about 400 KB. Made a row at a time, so making it
// holds no more than the compressed file.
QByteArray blankGreyPng(int width, int height);

} // namespace memory
