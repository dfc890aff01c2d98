// The settings model's log upload: an upload slot from the operator's service, the
// launcher's and the game's recent logs packed into a zip archive on a worker thread, the
// archive posted to the slot's address, and the log ID the user quotes to customer service.
// The dialog (subview/Uploader.qml) follows modalComponent; a step whose dialog the user has
// closed, or replaced by a newer upload, still finishes its work but shows nothing.

#include "view/setting-model.h"

#include "common/common-files.h"
#include "common/common-path.h"
#include "common/log/logging.h"
#include "common/request/http-helper.h"
#include "common/request/request-result.h"
#include "common/run-in-pool.h"

#include <platform/remove-tree.h>

#include <wirelane.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

// The service's answer for a device that has used up its uploads of the day.
constexpr int kUploadLimitCode = 2402;
// Code shown when packing produced no archive.
constexpr int kNoArchiveCode = -1;
constexpr int kHttpOk = 200;
// Code shown when the upload target gave no answer in time.
constexpr int kTimedOutCode = wirelane::CodeTimeout;

int uploadTimeoutMs = SettingModel::kUploadTimeoutMs;

// The folder of the archives being packed and sent; what a killed run leaves there goes at
// the next start.
const QString kArchiveDir = QStringLiteral("log-upload.tmp");

// Two packings at once would race on the "copy-" files they make in the log directory.
QMutex packingLock;

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// A text with its %1 filled; a translation without %1 stays as it is (QString::arg would
// log a warning and append nothing useful).
QString withValue(const QString &text, const QString &value)
{
    return text.contains(QLatin1String("%1")) ? text.arg(value) : text;
}

// A pre-signed address carries its credentials in the query: only the rest is logged.
QString loggableUrl(const QString &url)
{
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// The log ID: the last path segment of the slot's url, fully decoded, up to its first dot.
QString logIdFromUrl(const QString &url)
{
    const QString name = QUrl(url).fileName(QUrl::FullyDecoded);
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

// The archive is named after the answer's request id in the launcher's program directory.
// The id comes from outside: anything but letters, digits, "_" and "-" could lead the
// archive (written, then deleted) out of that directory, so such an id gets a generated
// name in the same place.
QString SettingModel::uploadArchivePath(const QString &requestId)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    QString name = requestId;
    if (!safe.match(name).hasMatch()) {
        name = QStringLiteral("launcher-log-") + QUuid::createUuid().toString(QUuid::Id128);
        qWarning() << "upload archive: request id not usable as a file name, using" << name;
    }
    return qCommon::appDirPath() + QLatin1Char('/') + kArchiveDir + QLatin1Char('/') + name + QStringLiteral(".zip");
}

void SettingModel::removeLeftoverUploadArchives()
{
    const QString dir = qCommon::appDirPath() + QLatin1Char('/') + kArchiveDir;
    const QFileInfo info(dir);
    if (!info.exists() && !info.isSymLink())
        return;
    int error = 0;
    if (info.isSymLink() || !info.isDir())
        QFile::remove(dir);
    else if (!platform::removeDirectoryTree(QFile::encodeName(dir).toStdString(), &error))
        qWarning() << "cannot remove the log archives of an unfinished upload:" << dir << qt_error_string(error);
    else
        qInfo() << "removed the log archives of an unfinished upload:" << dir;
}

void SettingModel::setUploadTimeoutForTest(int ms)
{
    uploadTimeoutMs = ms > 0 ? ms : kUploadTimeoutMs;
}

void SettingModel::onUploadlog()
{
    setModalComponent(SettingModal::UploadLog);
}

void SettingModel::beginToUpload()
{
    const int chain = ++uploadChain;
    qRequest::requestLogUploadUrl(this, [this, chain](int code, QByteArray body) {
        onUploadSlotReply(chain, code, body);
    });
}

bool SettingModel::isUploadShown(int chain) const
{
    return chain == uploadChain && m_modalComponent == SettingModal::UploadingLog;
}

void SettingModel::failUpload(int chain, const char *source, const QString &value)
{
    if (!isUploadShown(chain))
        return;
    setModalComponentText(withValue(uiText(source), value));
    setModalComponent(SettingModal::UploadLogFailed);
}

void SettingModel::onUploadSlotReply(int chain, int code, const QByteArray &body)
{
    if (!isUploadShown(chain)) {
        qInfo() << "beginToUpload abort, because the user canceled";
        return;
    }
    const RequestResult result(code, body);
    if (!result.isOk()) {
        qWarning() << "upload slot refused:" << result.errorText();
        failUpload(chain, result.code() == kUploadLimitCode ? "Upload Limits" : "Upload Failed",
                   QString::number(result.code()));
        return;
    }

    const QJsonObject data = result.data().toObject();
    const QString address = data.value(QStringLiteral("address")).toString();
    const QString url = data.value(QStringLiteral("url")).toString();
    const QJsonObject params = data.value(QStringLiteral("params")).toObject();
    const QString archive = uploadArchivePath(result.requestId());
    const QString logBaseName = QFileInfo(qCommon::currentLogFile()).completeBaseName();
    qCommon::runInPool(
        this,
        [archive, logBaseName, abandoned = uploadsAbandoned] {
            QMutexLocker lock(&packingLock);
            // 7za adds to an archive that exists: a leftover of that name is not sent along.
            QFile::remove(archive);
            QDir().mkpath(QFileInfo(archive).absolutePath());
            const QString packed = qCommon::packaginglogs(archive, logBaseName);
            if (*abandoned && QFile::remove(archive))
                qInfo() << "zip logs packed after the upload was abandoned, removed:" << archive;
            return packed;
        },
        [this, chain, address, params, url](const QString &packed) { onLogsPacked(chain, address, params, url, packed); },
        archive);
}

void SettingModel::onLogsPacked(int chain, const QString &address, const QJsonObject &params, const QString &url,
                                const QString &archive)
{
    if (*uploadsAbandoned) {
        QFile::remove(archive);
        return;
    }
    if (!QFileInfo::exists(archive)) {
        qWarning() << "zip logs does not exist. file:" << archive << m_modalComponent;
        failUpload(chain, "Upload Failed", QString::number(kNoArchiveCode));
        return;
    }
    uploadArchives << archive;
    // The request's own receiver: when it goes at the time-out, the request is aborted and
    // its connection closed with it.
    auto *upload = new QObject(this);
    QTimer::singleShot(uploadTimeoutMs, upload, [this, chain, archive, upload] {
        onUploadTimedOut(chain, archive);
        upload->deleteLater();
    });
    qRequest::uploadFile(address, params, archive, upload, [this, chain, archive, url, upload](int code, QByteArray) {
        upload->deleteLater();
        onLogUploaded(chain, archive, url, code);
    });
}

void SettingModel::onLogUploaded(int chain, const QString &archive, const QString &url, int code)
{
    if (!uploadArchives.removeOne(archive)) {
        // Timed out before: the failure is shown and the archive gone.
        qInfo() << "zip logs upload answered after its time-out:" << archive << "code:" << code;
        return;
    }
    if (code == kHttpOk) {
        qInfo() << "zip logs upload success:" << archive << "url:" << loggableUrl(url) << m_modalComponent;
        if (isUploadShown(chain)) {
            setModalComponentText(withValue(uiText("Upload Successfully"), logIdFromUrl(url)));
            setModalComponent(SettingModal::UploadLogFinish);
        }
    } else {
        qInfo() << "zip logs upload failed:" << archive << "code:" << code << m_modalComponent;
        failUpload(chain, "Upload Failed", QString::number(code));
    }
    // Sent or not, the archive is not kept: the next upload packs the logs afresh.
    QFile::remove(archive);
}

void SettingModel::onUploadTimedOut(int chain, const QString &archive)
{
    if (!uploadArchives.removeOne(archive))
        return;  // answered in time
    qWarning() << "zip logs upload got no answer in" << uploadTimeoutMs << "ms:" << archive << m_modalComponent;
    failUpload(chain, "Upload Failed", QString::number(kTimedOutCode));
    QFile::remove(archive);
}

void SettingModel::abandonUploads()
{
    *uploadsAbandoned = true;
    removeUploadArchives();
}

void SettingModel::removeUploadArchives()
{
    for (const QString &archive : qAsConst(uploadArchives)) {
        if (QFile::exists(archive) && QFile::remove(archive))
            qInfo() << "zip logs of an unfinished upload removed:" << archive;
    }
}
