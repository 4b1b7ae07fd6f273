// The texts of the assembly's notices: what the operator is told of an answer that
// was dropped or may have been cut, in Windows-1251 as the rest of the protocol.
#include "AnswerAssembler.h"
#include "Windows1251Literal.h"

#include <string>

namespace protocol {

using namespace protocol::literals;

namespace {

// Server text in a notice: a short prefix, "…" where it was cut.
std::string quoted(std::string_view text)
{
    constexpr std::size_t shown = 40;
    return text.size() <= shown ? std::string(text) : std::string(text.substr(0, shown - 1)) + std::string("…"_cp1251);
}

} // namespace

std::string AnswerAssembler::tooLargeText(std::size_t limit)
{
    const bool mebibytes = limit % (std::size_t(1) << 20) == 0;
    std::string text("Ответ сервера превысил "_cp1251);
    text += std::to_string(mebibytes ? limit >> 20 : limit);
    text += mebibytes ? " МБ"_cp1251 : " байт"_cp1251;
    text += " и пропущен до следующего ответа"_cp1251;
    return text;
}

std::string AnswerAssembler::cutShortText(std::string_view id, std::string_view by)
{
    std::string text("Ответ сервера «"_cp1251);
    text += quoted(id);
    text += "» прерван строкой «"_cp1251;
    text += quoted(by);
    text += "» и пропущен"_cp1251;
    return text;
}

std::string AnswerAssembler::longIdentifierText()
{
    std::string text("Ответ сервера пропущен: его идентификатор длиннее "_cp1251);
    text += std::to_string(maxIdentifier);
    text += " байт"_cp1251;
    return text;
}

std::string AnswerAssembler::continuedText(std::string_view id)
{
    std::string text("Ответ сервера «"_cp1251);
    text += quoted(id);
    text += "» завершён после паузы, но его последняя строка продолжилась; ответ мог быть неполным"_cp1251;
    return text;
}

} // namespace protocol
