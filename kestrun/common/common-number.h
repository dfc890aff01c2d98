#pragma once

// Numbers from outside (documents, records, answers) kept inside the range of the integer
// that holds them: a conversion that checks the range first, and sums and products that
// stop at the end of the 64-bit range instead of overflowing.

#include <QJsonValue>
#include <QtGlobal>

#include <cmath>
#include <limits>
#include <optional>

namespace qCommon {

// A JSON number that is whole and fits a signed 32-bit integer; nullopt for anything else
// (1e300, 1e10, 1.5, a text, no value).
inline std::optional<int> wholeInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before any conversion: converting a double beyond it is undefined.
    if (!(number >= static_cast<double>(std::numeric_limits<int>::min())
          && number <= static_cast<double>(std::numeric_limits<int>::max()))
        || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<int>(number);
}

inline qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

inline qint64 saturatingSub(qint64 a, qint64 b)
{
    qint64 difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

inline qint64 saturatingMul(qint64 a, qint64 b)
{
    qint64 product = 0;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

} // namespace qCommon
