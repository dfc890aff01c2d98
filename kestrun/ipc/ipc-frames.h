#pragma once

#include <QByteArray>
#include <QList>

// Cuts the IPC channel's byte stream into frames. A frame ends at the first "^^^" after
// its start, so a run of four or more carets ends the frame at its first three, and the
// frames found do not depend on how the stream arrives in reads. A plain object without
// an event loop: the server feeds it what a socket gave, tests and fuzzers any bytes.
class IpcFrameReader
{
public:
    static constexpr char kDelimiter[] = "^^^";

    explicit IpcFrameReader(int maxFrameBytes) : m_maxFrameBytes(maxFrameBytes) {}

    // Adds received bytes and appends the frames they complete to *frames (delimiters
    // removed, empty frames kept). False when a frame is longer than the limit: frames
    // before it are still given; the rest of the stream stays in pending() for the
    // caller to log and drop.
    bool feed(const QByteArray &data, QList<QByteArray> *frames);

    // The bytes of the frame not ended yet.
    const QByteArray &pending() const { return m_buffer; }
    void clear();

private:
    int m_maxFrameBytes;
    QByteArray m_buffer;
    int m_searchFrom = 0;  // no delimiter starts before this position of m_buffer
};
