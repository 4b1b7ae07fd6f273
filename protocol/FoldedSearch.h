#pragma once
// Finding a pattern in Windows-1251 bytes with letter case aside, by the rules of
// UpperCase: the one search behind the log's find and the tree's.
//
// Made for texts of tens of megabytes searched at every keystroke: 16 starts a step,
// where a start is a candidate only when its first and last bytes can be the
// pattern's (a capital or its small letter; the code page has no more than two bytes
// for one capital), and only candidates are compared whole.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace protocol {

class FoldedPattern {
public:
    FoldedPattern() = default;
    explicit FoldedPattern(std::string_view pattern) { assign(pattern); }

    // Takes a new pattern, in any letter case; keeps the storage of the last one.
    void assign(std::string_view pattern);

    // The pattern upper-cased.
    const std::string& upper() const { return upper_; }
    std::size_t size() const { return upper_.size(); }
    bool empty() const { return upper_.empty(); }

    // The first (findFirst) or last (findLast) match lying wholly in [begin, end), or
    // null. An empty pattern matches at begin (first) or at end (last).
    const char* findFirst(const char* begin, const char* end) const;
    const char* findLast(const char* begin, const char* end) const;

private:
    bool matchesAt(const char* p) const;

    std::string upper_;
    // The two bytes that can stand at the first and at the last place (the same byte
    // twice when only one can).
    std::array<char, 2> first_{};
    std::array<char, 2> last_{};
};

} // namespace protocol
