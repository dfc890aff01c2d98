/*
 * Builds and checks the 32-character device id: a run is cut from a digest of the telemetry device
 * id, four positions in it are written as letters, and a check character ties each letter to the
 * run character it points at. Building passes from getDoid down to doid_id24, where a bad length
 * or position set gives an empty string. verifyDoid undoes the same insertions with the same
 * constants, so both sides must change together.
 */
#include "common/request/doid.h"

#include "common/config/app-config.h"
#include "common/common-format.h"
#include "common/request/doid-format.h"
#include "common/request/request-result.h"

#include <tallyhub.h>

#include <QDateTime>
#include <QJsonObject>

#include <random>

namespace qCommon {

namespace fmt = doidformat;

namespace {

QChar positionLetter(int position)
{
    return QLatin1Char(fmt::kPositionLetters[position]);
}

int letterPosition(QChar letter)
{
    for (int p = 0; p < fmt::kRunLength; ++p) {
        if (QLatin1Char(fmt::kPositionLetters[p]) == letter)
            return p;
    }
    return -1;
}

// Example: 'A' (65) with 'Q' (81) gives 65 * 7 + 81 * 13 = 1508, and 1508 % 16 = 4, so '4'.
QChar checkCharacter(QChar character, QChar letter)
{
    const int value = (character.unicode() * fmt::kCheckCharFactor + letter.unicode() * fmt::kCheckLetterFactor) % 16;
    return QLatin1Char("0123456789ABCDEF"[value]);
}

// The gap of 2 also rules out duplicates: {3, 5, 9, 20} passes, {3, 4, 9, 20} does not. A -1 left
// by pickDoidPositions fails the lower bound.
bool validPositions(const int positions[4])
{
    for (int i = 0; i < fmt::kPositionCount; ++i) {
        if (positions[i] < 0 || positions[i] >= fmt::kRunLength)
            return false;
        for (int j = 0; j < i; ++j) {
            if (qAbs(positions[i] - positions[j]) < 2)
                return false;
        }
    }
    return true;
}

bool isUpperHex(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

} // namespace

QString getDoid()
{
    const QString stored = readDoid();
    if (!stored.isEmpty())
        return stored;
    // The positions depend on the clock, so until an id is stored two calls can return different
    // ids for one device.
    int positions[fmt::kPositionCount];
    pickDoidPositions(fmt::kRunLength, fmt::kPositionCount, positions);
    return doidFromDeviceId(tallyhub::ins().vornaDeviceId(), positions);
}

QString doidFromDeviceId(const QString &deviceId, const int positions[4])
{
    return doid_id32(md5Hex(deviceId).toUpper(), positions);
}

QString doid_id32(const QString &digest, const int positions[4])
{
    if (digest.size() != fmt::kDigestLength)
        return QString();
    return doid_id24(digest.mid(fmt::kRunOffset, fmt::kRunLength), positions);
}

QString doid_id24(const QString &run, const int positions[4])
{
    if (run.size() != fmt::kRunLength || !validPositions(positions))
        return QString();
    QString text = run;
    // Ascending places leave each inserted character at its final index. The check characters must
    // follow, because their indices count the letters too.
    for (int i = 0; i < fmt::kPositionCount; ++i)
        text.insert(fmt::kLetterPlaces[i], positionLetter(positions[i]));
    for (int i = 0; i < fmt::kPositionCount; ++i)
        text.insert(fmt::kCheckPlaces[i], checkCharacter(run.at(positions[i]), positionLetter(positions[i])));
    return text;
}

// Example with n = 3: order 5, 6, 9, 4, 12 yields 5, 9, 12, since 6 and 4 lie next to 5.
int selectDoidPositions(const int *order, int length, int n, int *out)
{
    int taken = 0;
    for (int i = 0; i < length && taken < n; ++i) {
        bool free = true;
        for (int j = 0; j < taken; ++j) {
            if (qAbs(order[i] - out[j]) < 2) {
                free = false;
                break;
            }
        }
        if (free)
            out[taken++] = order[i];
    }
    for (int j = taken; j < n; ++j)
        out[j] = -1;
    return taken;
}

void pickDoidPositions(int count, int n, int *out)
{
    if (count <= 0 || n <= 0) {
        for (int j = 0; j < n; ++j)
            out[j] = -1;
        return;
    }
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    shuffleInts(order.data(), count);
    // For 24 values and n = 4 this always fills `out`: a taken value blocks at most three, itself
    // included, so three leave at least 15 free.
    selectDoidPositions(order.data(), count, n, out);
}

void shuffleInts(int *array, int length)
{
    std::minstd_rand generator(static_cast<unsigned>(QDateTime::currentSecsSinceEpoch()));
    for (int i = length - 1; i >= 1; --i) {
        std::uniform_int_distribution<int> pick(0, i);
        std::swap(array[i], array[pick(generator)]);
    }
}

bool verifyDoid(const QString &doid, QString *run)
{
    if (doid.size() != fmt::kRunLength + 2 * fmt::kPositionCount)
        return false;
    QString text = doid;
    QString checks;
    // Removing from the highest index down keeps the lower indices right, and prepend restores the
    // left-to-right order.
    for (int i = fmt::kPositionCount - 1; i >= 0; --i) {
        checks.prepend(text.at(fmt::kCheckPlaces[i]));
        text.remove(fmt::kCheckPlaces[i], 1);
    }
    QString letters;
    for (int i = fmt::kPositionCount - 1; i >= 0; --i) {
        letters.prepend(text.at(fmt::kLetterPlaces[i]));
        text.remove(fmt::kLetterPlaces[i], 1);
    }
    if (!isUpperHex(text) || !isUpperHex(checks))
        return false;
    int positions[fmt::kPositionCount];
    for (int i = 0; i < fmt::kPositionCount; ++i)
        positions[i] = letterPosition(letters.at(i));
    if (!validPositions(positions))
        return false;
    for (int i = 0; i < fmt::kPositionCount; ++i) {
        if (checks.at(i) != checkCharacter(text.at(positions[i]), letters.at(i)))
            return false;
    }
    if (run)
        *run = text;
    return true;
}

QString settleDoid(const QString &stored, const QString &local, const RequestResult &reply)
{
    // With a stored id this returns `local`, which is that same id when it came from getDoid.
    if (!stored.isEmpty() || !reply.isOk())
        return local;
    // An answer without a DOID keeps the local id: an empty id would go with every request
    // and telemetry event of the run.
    const QString assigned = reply.data().toObject().value(QStringLiteral("DOID")).toString();
    return assigned.isEmpty() ? local : assigned;
}

} // namespace qCommon
