#pragma once
// The words for what the assembly tells of an answer it dropped or may have cut, in
// Russian: one text for the window's status line and the command-line tool's standard
// error alike. Server text in them is quoted in short.
#include "protocol/AnswerAssembler.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <string_view>

namespace session {

QString noticeText(const protocol::AnswerAssembler::Notice& notice);
// An answer dropped because memory ran out while it was kept: `received` of it had
// arrived. The assembly's notice of it says the same.
QString outOfMemoryText(std::uint64_t received);

// "1 строка", "2 строки", "5 строк": the noun in the form its number asks for.
QString countOf(std::uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many);
// A size in bytes as the texts give it: "512 байт", "12,4 КБ", "3,1 МБ".
QString sizeText(std::uint64_t bytes);

// What the texts are written with, for the window's status texts too: the Russian
// locale numbers are written in, server text decoded and bounded as the status line
// shows it, and a pattern's two placeholders filled at once, so that a "%" in server
// text stays as it is.
const QLocale& russian();
QString serverText(std::string_view text);
QString fill(const char16_t* pattern, const QString& a, const QString& b);

} // namespace session
