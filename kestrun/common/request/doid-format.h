#pragma once

// The fixed values of the DOID format, shared with the risk service's verifier
// (tools/operator-service reads this header, so keep one constant per line in this form).
//
// A derived DOID is 32 characters: a 24-character run of an upper-case MD5 digest, with
// four position letters inserted at kLetterPlaces (indices in the 28-character text) and
// then four check characters at kCheckPlaces (indices in the final 32 characters).

namespace qCommon::doidformat {

constexpr int kDigestLength = 32;
constexpr int kRunLength = 24;
constexpr int kPositionCount = 4;
// Start of the run within the 32 hexadecimal digits of the digest.
constexpr int kRunOffset = 5;
// The letter that encodes position p is kPositionLetters[p].
constexpr char kPositionLetters[] = "QWERTYUPASDFGHJKLZXCVBNM";
constexpr int kLetterPlaces[] = {3, 10, 16, 23};
constexpr int kCheckPlaces[] = {1, 12, 20, 29};
// Check character: hexadecimal digit of (character * kCheckCharFactor + letter * kCheckLetterFactor) % 16.
constexpr int kCheckCharFactor = 7;
constexpr int kCheckLetterFactor = 13;

} // namespace qCommon::doidformat
