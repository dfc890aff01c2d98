// The picture check against the decoders it stands before: whatever the bytes, what the
// check takes in (cut to what draws) is decoded as the pages and the windows decode it,
// every image of it, and the decoders' heap may never pass the bound the check's facts
// give: a few bytes a pixel of every image, the file itself a few times, and the decoders'
// own state. An allocation past it ends the run where it happens. What is cut is taken in
// as it stands: the check of a kept picture passes it with the same facts.
//
// Input: the first byte's low bit set, the CRCs of the PNG chunks are made right before the
// check (else random changes would hardly ever make a PNG the check reads on); the rest is
// the picture.

#include "common/picture-check.h"

#include "fuzz-support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <sanitizer/allocator_interface.h>
#include <zlib.h>

#include <atomic>

namespace {

// The windows' bound of an icon's pixels: larger pictures are refused by the launcher, and
// decoding them here would only slow the run down.
constexpr qint64 kMaxPixels = 1024 * 1024;

std::atomic<bool> g_counting{false};
std::atomic<qint64> g_live{0};
std::atomic<qint64> g_bound{0};

void onMalloc(const volatile void *, size_t size)
{
    if (!g_counting.load(std::memory_order_relaxed))
        return;
    if (g_live.fetch_add(qint64(size), std::memory_order_relaxed) + qint64(size) > g_bound.load(std::memory_order_relaxed))
        __builtin_trap();
}

void onFree(const volatile void *pointer)
{
    if (g_counting.load(std::memory_order_relaxed) && pointer)
        g_live.fetch_sub(qint64(__sanitizer_get_allocated_size(const_cast<const void *>(pointer))), std::memory_order_relaxed);
}

// What decoding the picture of these facts may hold at most: per pixel (each side padded to
// a JPEG's largest block) the decoded image at 8 bytes (a 16-bit PNG) and a progressive
// JPEG's coefficients at 8 (four components); the file four times over; 4 MiB of state.
qint64 boundOf(const qCommon::PictureFacts &facts, qint64 bytes)
{
    const qint64 padded = qint64(facts.size.width() + 32) * (facts.size.height() + 32) * qMax(1, facts.images);
    return 16 * padded + 4 * bytes + 4 * 1024 * 1024;
}

// Each PNG in the bytes (a picture, or an ICO's entry) with the CRC of every chunk its
// lengths lead to made right.
void repairPngCrcs(QByteArray *bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    for (int start = bytes->indexOf(signature); start >= 0; start = bytes->indexOf(signature, start + 8)) {
        qint64 at = start + 8;
        while (at + 12 <= bytes->size()) {
            const quint32 length = qFromBigEndian<quint32>(bytes->constData() + at);
            if (length > quint32(bytes->size()) || at + 12 + qint64(length) > bytes->size())
                break;
            const auto *typed = reinterpret_cast<const Bytef *>(bytes->constData() + at + 4);
            qToBigEndian<quint32>(quint32(crc32(0, typed, uInt(4 + length))), bytes->data() + at + 8 + length);
            at += 12 + qint64(length);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    if (data[0] & 1)
        repairPngCrcs(&bytes);
    const qCommon::PictureFormats all =
        qCommon::PictureFormat::Png | qCommon::PictureFormat::Jpeg | qCommon::PictureFormat::Ico;
    QString reason;
    QByteArray drawing = qCommon::drawingPartsOf(bytes, all, &reason);
    if (drawing.isEmpty()) {
        if (reason.isEmpty())
            __builtin_trap();
        return 0;
    }
    QBuffer kept(&drawing);
    kept.open(QIODevice::ReadOnly);
    qCommon::PictureFacts facts;
    if (!qCommon::readPictureFacts(&kept, drawing.size(), all, &facts, &reason) || facts.idleBytes != 0
        || drawing.size() > bytes.size())
        __builtin_trap();
    if (facts.pixels > kMaxPixels)
        return 0;

    kept.seek(0);
    g_bound = boundOf(facts, drawing.size());
    g_live = 0;
    g_counting = true;
    {
        QImageReader reader(&kept);
        reader.setDecideFormatFromContent(true);
        const int images = qMax(1, reader.imageCount());
        for (int i = 0; i < images; ++i) {
            if (i > 0 && !reader.jumpToNextImage())
                break;
            const QImage image = reader.read();
            (void)image;
        }
    }
    g_counting = false;
    return 0;
}
