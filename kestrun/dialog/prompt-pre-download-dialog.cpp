/*
 * Compares the space a pre-download needs with the space free for the cache and asks whether to go
 * on. exec() fills the properties the page binds to and then shows it; onAccepted() or
 * onRejected() sends the answer with the remembered status and hides it. The object is reused, so
 * each exec() overwrites the values of the one before.
 */
#include "dialog/prompt-pre-download-dialog.h"

#include "common/common-format.h"
#include "common/common-path.h"
#include "common/common-region.h"

#include <QDebug>

#include <limits>

PromptPreDownloadDialog::PromptPreDownloadDialog(QObject *parent)
    : QObject(parent)
{
}

PromptPreDownloadDialog::~PromptPreDownloadDialog() = default;

// A second call adds a receiver; it does not replace the first.
void PromptPreDownloadDialog::setResultCallback(QObject *context, ResultCallback callback)
{
    if (!context || !callback)
        return;
    connect(this, &PromptPreDownloadDialog::execResult, context, std::move(callback));
}

// The need must be strictly smaller: 2048 KiB are 2097152 bytes, so exactly 2097152 free bytes are
// not enough. The division guards the product, since 2^54 KiB times 1024 would wrap to 0 and seem
// to fit.
void PromptPreDownloadDialog::exec(quint64 needKB, int status)
{
    qInfo() << "now prompt user disk space information, start check disk space.";
    m_execStatus = status;

    // The cache directory may not exist yet; the query looks at the drive that would hold it.
    const qint64 freeBytes = qMax<qint64>(0, qCommon::diskSpace(qCommon::downloadCacheDirPath()).first);
    setDiskAvailableSpace(qCommon::formatByteSize(freeBytes, 0));
    // Capped for display, because a larger value would turn negative as a qint64.
    const qint64 shownNeed = needKB > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                  : qint64(needKB);
    setDiskNeedSpace(qCommon::formatByteSize(shownNeed, 1));

    // needKB x 1024 must stay below the free bytes; a need too large to multiply never fits.
    const bool enough = needKB <= std::numeric_limits<quint64>::max() / 1024 && needKB * 1024 < quint64(freeBytes);
    if (!enough)
        qWarning() << "PromptPreDownloadDialog exec insufficient disk space.";
    setOkBtnEnable(enough);
    setIsEnough(enough);
    // Comes last, so the page appears with the new texts and flags already in place.
    setShowDialog(true);
}

void PromptPreDownloadDialog::onRejected()
{
    // Sent before hiding, so a directly connected callback still sees showDialog as true.
    emit execResult(false, m_execStatus);
    setShowDialog(false);
}

void PromptPreDownloadDialog::onAccepted()
{
    emit execResult(true, m_execStatus);
    setShowDialog(false);
}

void PromptPreDownloadDialog::setShowDialog(bool value)
{
    if (m_showDialog == value)
        return;
    m_showDialog = value;
    emit showDialogChanged();
}

void PromptPreDownloadDialog::setOkBtnEnable(bool value)
{
    if (m_okBtnEnable == value)
        return;
    m_okBtnEnable = value;
    emit okBtnEnableChanged();
}

void PromptPreDownloadDialog::setIsEnough(bool value)
{
    if (m_isEnough == value)
        return;
    m_isEnough = value;
    emit isEnoughChanged();
}

void PromptPreDownloadDialog::setDiskNeedSpace(const QString &value)
{
    if (m_diskNeedSpace == value)
        return;
    m_diskNeedSpace = value;
    emit diskNeedSpaceChanged();
}

void PromptPreDownloadDialog::setDiskAvailableSpace(const QString &value)
{
    if (m_diskAvailableSpace == value)
        return;
    m_diskAvailableSpace = value;
    emit diskAvailableSpaceChanged();
}
