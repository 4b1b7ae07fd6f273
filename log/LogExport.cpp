/*
 * Gathers the store's lines in one buffer, converts each full buffer to the chosen encoding and
 * sends it to a QSaveFile, whose commit() puts the finished file in place. A failed open, write or
 * commit throws through saveFailed(), so the QSaveFile is destroyed uncommitted and its temporary
 * file goes with it.
 */
#include "LogExport.h"

#include "LogStore.h"
#include "codepage/Windows1251.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 20;

[[noreturn]] void saveFailed(const QString& path, const QString& reason)
{
    throw LogExportError(cp1251::encode(QStringLiteral("Не удалось сохранить журнал в файл ") +
                                        QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason),
                         reason);
}

} // namespace

void exportLog(const LogStore& store, const QString& path, LogEncoding encoding)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        saveFailed(path, file.errorString());
    std::string chunk;
    chunk.reserve(kChunk + 2);
    auto write = [&](const char* bytes, qint64 size) {
        // A short write sets no error; the next attempt meets the cause (a full
        // disk, the file size limit) and names it.
        while (size > 0) {
            const qint64 written = file.write(bytes, size);
            if (written <= 0)
                saveFailed(path, file.errorString());
            bytes += written;
            size -= written;
        }
    };
    auto flush = [&] {
        if (chunk.empty())
            return;
        if (encoding == LogEncoding::Utf8) {
            // The buffer is flushed only between whole lines, and a Windows-1251 character is one
            // byte, so no character is split between two conversions.
            const QByteArray utf8 = cp1251::decode(chunk).toUtf8();
            write(utf8.constData(), utf8.size());
        } else {
            write(chunk.data(), qint64(chunk.size()));
        }
        chunk.clear();
    };
    store.forEachLine([&](std::string_view line) {
        // With 1,048,570 bytes held, a 10-byte line needs 12 more and would pass 1,048,576, so the
        // held lines go out first.
        if (chunk.size() + line.size() + 2 > kChunk)
            flush();
        chunk.append(line).append("\r\n");
        // A line longer than a piece goes on its own.
        if (line.size() + 2 > kChunk)
            flush();
    });
    flush();
    if (!file.commit())
        saveFailed(path, file.errorString());
}
