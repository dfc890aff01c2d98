#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qCommon {

// The log key of this run, from the configured hosts and name (one of 24 possible keys).
QString logSinkKey();

// What the debugger output (stderr) shows. The file always keeps every record; a person
// at a terminal wants to see what went wrong, not every line with whole reply bodies.
enum class DebugOutput { AllRecords, WarningsOnly };

// Sets up the default logger: plain lines on stderr, enciphered lines in `logFilePath`
// (no file sink when it cannot be created). Writes `headerLines` first, then installs the
// Qt message handler.
void initLogging(const QString &logFilePath, const QString &key, const QStringList &headerLines,
                 DebugOutput debugOutput = DebugOutput::AllRecords);
// Removes the message handler and shuts the logger down.
void shutdownLogging();
// The file of the enciphering sink of the default logger; empty without one.
QString currentLogFile();

// Every record is cut to at most kMaxRecordBytes bytes of text before any sink sees it, so
// the terminal and the file hold the same bounded line whatever a message carries.
constexpr int kMaxRecordBytes = 16384;

// At most the first `limit` bytes of a UTF-8 text (cut between characters), then
// "... (N bytes)" when cut.
QString cutForLog(const QByteArray &text, int limit);

// "[file line] message" of one Qt message: the file name without directories, the line
// right-aligned in four places.
QString formatQtMessage(const QMessageLogContext &context, const QString &message);
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace qCommon
