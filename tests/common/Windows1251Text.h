#pragma once
// Windows-1251 fixtures and readings made with Qt's own codec, never with the code
// under test, so a test states what it expects in readable UTF-8 source text.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>
#include <string_view>

namespace testsupport {

QByteArray w1251(const QString& text);
std::string w1251s(const QString& text);
// The same, of UTF-8 bytes.
std::string w1251FromUtf8(std::string_view utf8);
// Windows-1251 bytes as characters.
QString fromW1251(QByteArrayView bytes);

} // namespace testsupport
