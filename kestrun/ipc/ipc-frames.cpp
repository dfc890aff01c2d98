#include "ipc/ipc-frames.h"

#include <QtGlobal>

bool IpcFrameReader::feed(const QByteArray &data, QList<QByteArray> *frames)
{
    const int markSize = int(sizeof kDelimiter) - 1;
    m_buffer.append(data);
    int start = 0;
    for (;;) {
        const int end = m_buffer.indexOf(kDelimiter, qMax(start, m_searchFrom));
        if (end < 0)
            break;
        if (end - start > m_maxFrameBytes) {
            m_buffer.remove(0, start);
            m_searchFrom = 0;
            return false;
        }
        frames->append(m_buffer.mid(start, end - start));
        start = end + markSize;
    }
    m_buffer.remove(0, start);
    // A delimiter may begin in the last bytes and end in the next read; so may the frame
    // whose bytes these are, so they count against the limit only beyond that.
    m_searchFrom = qMax(0, m_buffer.size() - (markSize - 1));
    return m_buffer.size() <= m_maxFrameBytes + (markSize - 1);
}

void IpcFrameReader::clear()
{
    m_buffer.clear();
    m_searchFrom = 0;
}
