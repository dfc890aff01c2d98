// The game IPC channel's framing and envelope: bytes as the peer's reads deliver them.
// The frames a stream yields may not depend on how TCP cut it: the whole stream and the
// same stream in two reads (cut at every point of a short input, at sixteen points of a
// longer one) must give the same frames.

#include "common/global-signals.h"
#include "ipc/ipc-server.h"

#include "fuzz-support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

// The client id the corpus's frames carry.
static const char *const kClient = "fuzzclient";

class IpcFramingFuzz
{
public:
    IpcFramingFuzz()
    {
        m_server.clientId = QString::fromLatin1(kClient);
        QObject::connect(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC, &m_server,
                         [this](const QJsonObject &content) {
                             m_frames.push_back(QJsonDocument(content).toJson(QJsonDocument::Compact));
                         });
    }

    // The frames accepted from the stream delivered in the given reads.
    std::vector<QByteArray> frames(const std::vector<QByteArray> &reads)
    {
        m_server.frames.clear();
        // Each stream is a new peer: the allowance of invalid frames starts afresh, or a
        // peer dropped for an earlier stream's invalid frames would change what this one yields.
        m_server.resetChannelLog();
        m_frames.clear();
        for (const QByteArray &read : reads)
            m_server.handleReceivedData(read);
        m_server.frames.clear();
        return m_frames;
    }

private:
    IPCServer m_server;
    std::vector<QByteArray> m_frames;
};

namespace {
IpcFramingFuzz *g_channel = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    g_channel = new IpcFramingFuzz;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray stream = fuzz::bytesOf(data, size);
    const std::vector<QByteArray> whole = g_channel->frames({stream});
    const int cuts = stream.size() <= 256 ? stream.size() : 16;
    for (int i = 1; i < cuts; ++i) {
        const int at = stream.size() <= 256 ? i : static_cast<int>(qint64(stream.size()) * i / cuts);
        if (g_channel->frames({stream.left(at), stream.mid(at)}) != whole)
            __builtin_trap();
    }
    return 0;
}
