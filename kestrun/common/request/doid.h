#pragma once

#include <QString>

class RequestResult;

// The device id (DOID) under which the operator's risk service knows this machine.
namespace qCommon {

// The stored DOID when there is one, else one derived from the telemetry device id.
// Never stores anything.
QString getDoid();

// DOID of a device id at the given four positions (each below 24, pairwise >= 2 apart).
QString doidFromDeviceId(const QString &deviceId, const int positions[4]);
// From the 32 upper-case hexadecimal digits of a digest.
QString doid_id32(const QString &digest, const int positions[4]);
// From the 24-character run.
QString doid_id24(const QString &run, const int positions[4]);

// Fills `out` with `n` distinct positions below `count`, no two adjacent, in the order
// in which a random shuffle of 0..count-1 offers them. Unfilled entries (only when the
// request cannot be met) are -1.
void pickDoidPositions(int count, int n, int *out);
// The selection half of pickDoidPositions: walks `order` and takes each value that is
// neither taken nor next to a taken one, until `n` are taken. Returns how many were taken.
int selectDoidPositions(const int *order, int length, int n, int *out);
// Fisher-Yates shuffle in place, seeded with the current time in seconds.
void shuffleInts(int *array, int length);

// Checks the structure of a derived DOID: 32 characters of [0-9A-Z], four valid and
// non-adjacent position letters and matching check characters. The 24-character run goes
// to `run` when the id is valid.
bool verifyDoid(const QString &doid, QString *run = nullptr);

// The DOID a start settles on, from the id stored before the request, the local id that
// was offered, and the risk service's answer: a stored id always stays; otherwise the
// service's DOID when it answered one; otherwise the local id.
QString settleDoid(const QString &stored, const QString &local, const RequestResult &reply);

} // namespace qCommon
