#include "common-archive.h"

#include "common-path.h"
#include "common-process.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

namespace qCommon {

namespace {

const int kInstallTimeoutMs = 30000;

// Output text for the log: the erasing backspaces and carriage returns go, the rest is trimmed.
QString readableOutput(const QByteArray &output)
{
    QByteArray text = output;
    text.replace('\b', ' ');
    text.replace('\r', ' ');
    return QString::fromLocal8Bit(text).simplified();
}

} // namespace

int parseUnzipProgress(const QByteArray &output)
{
    static const QRegularExpression percent(QStringLiteral("^(\\d{1,3})%"));
    // Every update starts after the backspaces or line breaks that end the one before.
    const QList<QByteArray> pieces = output.split('\b');
    for (int i = pieces.size() - 1; i >= 0; --i) {
        const QList<QByteArray> lines = pieces.at(i).split('\n');
        for (int j = lines.size() - 1; j >= 0; --j) {
            QByteArray line = lines.at(j);
            line.replace('\r', ' ');
            const QRegularExpressionMatch match = percent.match(QString::fromLatin1(line.trimmed()));
            if (match.hasMatch()) {
                const int value = match.captured(1).toInt();
                if (value <= 100)
                    return value;
            }
        }
    }
    return -1;
}

bool listArchive(const QString &archive, QList<ArchiveEntry> *entries, int timeoutMs)
{
    entries->clear();
    QProcess process;
    // The technical listing: one block of "Key = value" lines per entry, after a line of
    // dashes that ends the archive's own block.
    process.start(toolPath(QStringLiteral("7za.exe")), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << "listArchive 7za could not list:" << archive << process.exitCode() << process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        return false;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    bool inEntries = false;
    ArchiveEntry current;
    bool tooMany = false;
    auto flush = [&] {
        if (!current.path.isEmpty()) {
            if (entries->size() < kMaxArchiveEntries)
                entries->append(current);
            else
                tooMany = true;
        }
        current = ArchiveEntry();
    };
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (!inEntries) {
            inEntries = line.startsWith(QLatin1String("----------"));
            continue;
        }
        if (line.isEmpty()) {
            flush();
        } else if (line.startsWith(QLatin1String("Path = "))) {
            flush();
            current.path = line.mid(7);
        } else if (line.startsWith(QLatin1String("Folder = "))) {
            current.isDirectory = line.mid(9).trimmed() == QLatin1String("+");
        } else if (line.startsWith(QLatin1String("Attributes = "))) {
            current.isDirectory = current.isDirectory || line.mid(13).startsWith(QLatin1Char('D'));
        }
    }
    flush();
    if (tooMany) {
        qWarning() << "listArchive the archive lists more than" << kMaxArchiveEntries << "entries:" << archive;
        entries->clear();
        return false;
    }
    return true;
}

void unCompressed(const QString &archive, const QString &outDir, QObject *context, UnCompressFinished finished,
                  UnCompressProgress progress)
{
    Q_ASSERT_X(context, "unCompressed", "the caller's context object");
    makeDirIfNotExists(outDir);
    const QStringList arguments{QStringLiteral("x"), QStringLiteral("-bsp1"), archive, QStringLiteral("-o") + outDir,
                                QStringLiteral("-aoa")};
    auto *process = new QProcess();
    // Without a context the handlers live as long as the process itself.
    QObject *receiver = context ? context : process;
    // The process releases itself when it ends, also when the context is gone before.
    auto release = [process] {
        process->close();
        process->deleteLater();
    };
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), receiver,
                     [finished](int exitCode, QProcess::ExitStatus status) {
                         if (finished)
                             finished(exitCode, status);
                     });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process, release);
    QObject::connect(process, &QProcess::errorOccurred, receiver, [process, finished](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;  // a crash or a read error is followed by finished
        qWarning() << "unCompressed 7za could not start:" << process->program() << process->errorString();
        if (finished)
            finished(-1, QProcess::CrashExit);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, release](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            release();
    });
    QObject::connect(process, &QProcess::readyReadStandardError, receiver, [process] {
        qInfo() << "Error" << QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
    });
    QObject::connect(process, &QProcess::readyReadStandardOutput, receiver, [process, progress] {
        const QByteArray output = process->readAllStandardOutput();
        const QString text = readableOutput(output);
        if (!text.isEmpty())
            qDebug() << "Output" << text;
        if (!progress)
            return;
        const int percent = parseUnzipProgress(output);
        if (percent < 0)
            return;
        qDebug() << "Output processValue:" << percent;
        progress(percent);
    });

    // By absolute path from the tool table, never found through the current directory.
    process->start(toolPath(QStringLiteral("7za.exe")), arguments, QIODevice::ReadWrite);
    // 7za asks on standard input for a password it is missing; with the input closed it
    // fails instead of waiting forever.
    process->closeWriteChannel();
}

bool installDependency(const QString &installer, QObject *context, int timeoutMs)
{
    // No installer configured (an empty name) or nothing that could be run at the path.
    if (installer.isEmpty() || !isFileExists(installer) || !QFileInfo(installer).isFile())
        return true;

    bool result = true;
    auto *process = new QProcess();
    process->setProgram(installer);
    process->setArguments({QStringLiteral("/q")});
    QObject *receiver = context ? context : process;
    // Direct connections: the handlers run on this thread while it waits below.
    QObject::connect(process, &QProcess::started, receiver, [] { qInfo() << "started install Dependency."; },
                     Qt::DirectConnection);
    QObject::connect(process, &QProcess::errorOccurred, receiver,
                     [&result](QProcess::ProcessError error) {
                         result = false;
                         qWarning() << "install Dependency error." << error;
                     },
                     Qt::DirectConnection);
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), receiver,
                     [&result](int, QProcess::ExitStatus status) {
                         result = result && status == QProcess::NormalExit;
                         qInfo() << "finished install Dependency." << status;
                     },
                     Qt::DirectConnection);

    qInfo() << "Dependency installed Start.";
    QElapsedTimer elapsed;
    elapsed.start();
    process->start(QIODevice::ReadWrite);
    process->closeWriteChannel();
    const bool ended = process->waitForFinished(timeoutMs);
    qInfo() << "installDependency end." << elapsed.elapsed() << "ms" << process->exitStatus();
    // The handlers refer to this frame's result: none may run after the return.
    process->disconnect(receiver);
    if (ended || process->state() == QProcess::NotRunning) {
        delete process;  // this thread has no event loop for a deferred deletion
    } else {
        // Still running at the limit: it is left running, and its process object with it
        // (deleting the object would end the installer).
        qWarning() << "install Dependency still running after" << timeoutMs << "ms, left running.";
    }
    return result;
}

bool installDependency(const QString &installer, QObject *context)
{
    return installDependency(installer, context, kInstallTimeoutMs);
}

} // namespace qCommon
