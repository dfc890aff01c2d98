/*
 * Builds the default spdlog logger from a stderr sink and, where the file can be opened, an
 * enciphering file sink, then routes Qt's messages into it. logSinkKey makes a key from the
 * configuration for initLogging to take. Once the handler is installed, qtMessageHandler formats,
 * bounds and forwards what Qt reports. shutdownLogging undoes this in reverse, handler first.
 */
#include "common/log/logging.h"

#include "common/config/app-config.h"
#include "common/log/encrypt-file-sink.h"
#include "common/log/log-key.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>


#include <cstring>
#include <memory>

namespace qCommon {

namespace {

const char kRecordPattern[] = "[%L][%Y-%m-%d %H:%M:%S.%e][%t]%v";

void setPattern(spdlog::logger &logger, const char *pattern)
{
    for (auto &sink : logger.sinks()) {
        // Records in the file end in CR LF, which the enciphering sink cuts before
        // enciphering; the debugger output keeps the platform's line end.
        const bool file = std::dynamic_pointer_cast<spdlog::sinks::encrypt_file_sink_mt>(sink) != nullptr;
        // A sink owns its formatter, and the line ends differ, so each sink gets one of its own.
        sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            pattern, spdlog::pattern_time_type::local, file ? "\r\n" : spdlog::details::os::default_eol));
    }
}

} // namespace

QString logSinkKey()
{
    const AppCoreData core = AppConfig::instance()->appCoreData();
    return randomLogKey(logKeyPieces(launcherVersion(), core.bffHost.value(2), core.riskHost.value(2),
                                     core.appUniqueName));
}

void initLogging(const QString &logFilePath, const QString &key, const QStringList &headerLines,
                 DebugOutput debugOutput)
{
    auto debugSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    if (debugOutput == DebugOutput::WarningsOnly)
        debugSink->set_level(spdlog::level::warn);
    std::vector<spdlog::sink_ptr> sinks{debugSink};
    try {
        // The last argument truncates: a file already at this path is emptied.
        sinks.push_back(std::make_shared<spdlog::sinks::encrypt_file_sink_mt>(key, logFilePath.toStdString(), true));
    } catch (const spdlog::spdlog_ex &error) {
        // The program runs on without a log file rather than not at all.
        fprintf(stderr, "cannot create the log file %s: %s\n", qPrintable(logFilePath), error.what());
    }
    auto logger = std::make_shared<spdlog::logger>(std::string(), sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::debug);
    // Debug is also the lowest level the logger passes, so each record is flushed as it is
    // written.
    logger->flush_on(spdlog::level::debug);

    // Header lines go out without level, time or thread. They are info records, so with
    // WarningsOnly they reach the file but not stderr.
    setPattern(*logger, "%v");
    for (const QString &line : headerLines)
        logger->info(line.toStdString());
    setPattern(*logger, kRecordPattern);

    // Set before the handler goes in, since the handler fetches the default logger for each
    // message.
    spdlog::set_default_logger(logger);
    qInstallMessageHandler(qtMessageHandler);
}

void shutdownLogging()
{
    // Taken out first, so that later Qt messages go to Qt's own output instead of a logger that is
    // being dropped.
    qInstallMessageHandler(nullptr);
    spdlog::shutdown();
}

QString currentLogFile()
{
    const auto logger = spdlog::default_logger();
    if (!logger)
        return QString();
    for (const auto &sink : logger->sinks()) {
        if (auto file = std::dynamic_pointer_cast<spdlog::sinks::encrypt_file_sink_mt>(sink))
            return QString::fromStdString(file->filename());
    }
    return QString();
}

QString cutForLog(const QByteArray &text, int limit)
{
    if (text.size() <= limit)
        return QString::fromUtf8(text.constData(), text.size());
    // A negative limit counts as 0 and leaves only the size note.
    int cut = qMax(limit, 0);
    // Steps back while the first byte left out is a continuation byte. For the bytes 61 C3 A9 and
    // limit 2, A9 moves the cut to 1, where C3 starts a character, giving "a... (3 bytes)".
    while (cut > 0 && (static_cast<unsigned char>(text.at(cut)) & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 sequence
    return QString::fromUtf8(text.constData(), cut) + QStringLiteral("... (%1 bytes)").arg(text.size());
}

QString formatQtMessage(const QMessageLogContext &context, const QString &message)
{
    // The name after the last directory separator, as QFileInfo::fileName() gives it, and
    // the pieces put together in one go (every record of the log passes here).
    const char *path = context.file ? context.file : "";
    const char *name = std::strrchr(path, '/');
    const QString file = QString::fromUtf8(name ? name + 1 : path);
    QString line = QString::number(context.line);
    if (line.size() < 4)
        line.prepend(QString(4 - line.size(), QLatin1Char(' ')));
    return QLatin1Char('[') + file + QLatin1Char(' ') + line + QLatin1String("] ") + message;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg)
        return;
    // A copy: another thread may shut logging down meanwhile.
    const auto logger = spdlog::default_logger();
    if (!logger)
        return;
    QByteArray record = formatQtMessage(context, message).toUtf8();
    if (record.size() > kMaxRecordBytes)
        record = cutForLog(record, kMaxRecordBytes).toUtf8();
    const std::string text(record.constData(), static_cast<std::size_t>(record.size()));
    // Qt warnings are logged as errors, and critical and fatal messages share one level, so all
    // three still show on stderr with WarningsOnly. The text is passed as a plain string, not a
    // format, so braces in it stay as they are.
    switch (type) {
    case QtWarningMsg:
        logger->error(text);
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        logger->critical(text);
        break;
    default:
        logger->info(text);
        break;
    }
}

} // namespace qCommon
