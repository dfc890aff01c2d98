// The plug-in's string stack as the installer engine hands it over: entries of the
// engine's string size, popped as texts and integers, pushed back.
//
// Input: the first byte picks the string size, the second a sequence of operations; the
// rest is UTF-16 text, one stack entry per NUL-separated piece.

#include "nsis/nsis-stack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void freeStack(nsis::StackEntry **top)
{
    while (*top) {
        nsis::StackEntry *next = (*top)->next;
        nsis::nsisFree(*top);
        *top = next;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int stringSize = 1 + data[0] * 4;  // 1 .. 1021 characters
    unsigned operations = data[1];
    std::vector<nsis::NsisChar> units((size - 2) / 2);
    if (!units.empty())
        std::memcpy(units.data(), data + 2, units.size() * sizeof(nsis::NsisChar));

    // The engine's pieces, first piece on top.
    std::vector<std::vector<nsis::NsisChar>> pieces(1);
    for (nsis::NsisChar unit : units) {
        if (unit == 0)
            pieces.emplace_back();
        else
            pieces.back().push_back(unit);
    }
    nsis::StackEntry *top = nullptr;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        auto *entry = static_cast<nsis::StackEntry *>(nsis::nsisAlloc(nsis::stackEntryBytes(stringSize)));
        const std::size_t kept = std::min(piece->size(), static_cast<std::size_t>(stringSize - 1));
        if (kept > 0)
            std::memcpy(entry->text, piece->data(), kept * sizeof(nsis::NsisChar));
        entry->next = top;
        top = entry;
    }
    std::vector<nsis::NsisChar> variables(static_cast<std::size_t>(stringSize) * 25, 0);
    nsis::setStackState(stringSize, &top, variables.data());

    for (int step = 0; step < 8; ++step, operations >>= 1) {
        if (operations & 1) {
            bool cut = false;
            const nsis::WideString text = nsis::popText(nsis::kTextArgumentUnits, &cut);
            nsis::pushstring(text);
            (void)nsis::toUtf8(nsis::popText(nsis::kDebugTextUnits));
        } else {
            const std::int32_t number = nsis::popint();
            nsis::pushint(number);
            // An integer survives its own text wherever the entries can hold it.
            if (nsis::popint() != number && stringSize > 12)
                __builtin_trap();
        }
    }

    // The text rules on the raw input, whatever it holds.
    units.push_back(0);
    (void)nsis::wideToInt32(units.data());
    (void)nsis::fromUtf8(std::string(reinterpret_cast<const char *>(data), size));

    freeStack(&top);
    nsis::setStackState(0, nullptr, nullptr);
    return 0;
}
