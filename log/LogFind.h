#pragma once
// The log's find, with no widget: where a find field's text stands next, from the
// selection, going on from the other end of the log when none is left that way. The
// search is the store's (LogStore::find: letter case ignored by the Windows-1251
// rules); the view (LogView) selects the match and shows the status.
#include "LogStore.h"

#include <QString>

#include <optional>

struct LogMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    bool wrapped = false; // found only by going on from the other end
};

// `wanted` must not be empty. Forward looks from the selection's end, or, while the
// text is being typed, from its start, so that the match in hand grows with the
// text; backward looks before the selection's start. Nothing when the text is not in
// the log, or holds a character Windows-1251 lacks, which the log never holds.
std::optional<LogMatch> findInLog(const LogStore& store, const QString& wanted, qsizetype selectionStart,
                                  qsizetype selectionEnd, LogStore::Direction direction, bool typing);
