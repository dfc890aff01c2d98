#pragma once

#include <QString>
#include <QStringList>

namespace qCommon {

// The log key is built from five pieces: the launcher version, one piece from each of the
// third account and risk hosts, one from the unique application name and one from a fixed
// word. The pieces other than the version are joined in a random order, so a log file is
// enciphered with one of 24 keys; a reader tries them all.

// The five pieces, version first. A missing host gives an empty piece.
QStringList logKeyPieces(const QString &version, const QString &bffHost, const QString &riskHost,
                         const QString &appUniqueName);

// The key for the pieces in the given order: joined, reversed, the reversed version text
// removed, then the lower-case hex SHA-256 of what is left.
QString logKeyFromPieces(const QStringList &orderedPieces, const QString &version);

// The key with the pieces shuffled by a randomly seeded generator.
QString randomLogKey(const QStringList &pieces);

// Every key a run with these pieces may have used.
QStringList logKeyCandidates(const QStringList &pieces);

} // namespace qCommon
