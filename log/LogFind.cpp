/*
 * Encodes the wanted text to the store's bytes, searches from the selection and, failing that,
 * once more from the far end.
 */
#include "LogFind.h"

#include "codepage/Windows1251.h"

#include <string>

std::optional<LogMatch> findInLog(const LogStore& store, const QString& wanted, qsizetype selectionStart,
                                  qsizetype selectionEnd, LogStore::Direction direction, bool typing)
{
    const std::string needle = cp1251::encode(wanted);
    // A character the code page lacks does not survive the round trip; searching anyway could
    // match its substitute.
    if (cp1251::decode(needle) != wanted)
        return std::nullopt;
    const bool forward = direction == LogStore::Direction::Forward;
    const qsizetype from = forward && !typing ? selectionEnd : selectionStart;
    bool wrapped = false;
    std::optional<qsizetype> at = store.find(needle, from, direction);
    if (!at) {
        at = store.find(needle, forward ? 0 : store.characterCount(), direction);
        wrapped = true;
    }
    if (!at)
        return std::nullopt;
    // One byte is one character here, so the needle's size is also the match's length in
    // positions.
    return LogMatch{*at, *at + qsizetype(needle.size()), wrapped};
}
