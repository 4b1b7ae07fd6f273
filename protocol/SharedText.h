#pragma once
// Bytes that several holders read and none writes: an answer handed over by the
// assembly, which the tree or the house list keeps and the log points into.
//
// The contract: the bytes a SharedText views never change while any SharedText of the
// same owner lives, and they live as long as one does, whatever thread lets go of the
// last. Whoever makes one from memory of its own must never write that memory again.
// A SharedText without an owner views bytes someone else keeps alive (a caller's
// string): it is for passing on at once, and a holder that keeps it copies the bytes.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace protocol {

class SharedText {
public:
    SharedText() = default;
    // Takes the string over, its bytes not copied: a test's or a tool's answer is
    // then handed on as the assembly's is.
    SharedText(std::string text) // NOLINT(google-explicit-constructor): a string is an answer
    {
        if (text.empty())
            return;
        auto owned = std::make_shared<const std::string>(std::move(text));
        bytes_ = *owned;
        owner_ = std::move(owned);
    }
    SharedText(const char* text) : SharedText(std::string(text)) {} // NOLINT(google-explicit-constructor)
    SharedText(std::shared_ptr<const void> owner, std::string_view bytes) : owner_(std::move(owner)), bytes_(bytes) {}

    // Bytes that someone else keeps alive, not owned.
    static SharedText borrowed(std::string_view bytes) { return SharedText(nullptr, bytes); }

    std::string_view view() const { return bytes_; }
    operator std::string_view() const { return bytes_; } // NOLINT(google-explicit-constructor)
    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    char operator[](std::size_t i) const { return bytes_[i]; }
    std::string str() const { return std::string(bytes_); }

    // Whether the bytes are kept alive by this value; false for borrowed ones.
    bool owned() const { return owner_ != nullptr; }
    const std::shared_ptr<const void>& owner() const { return owner_; }
    // Whether b's bytes follow this one's in the same owner's memory.
    bool continuedBy(const SharedText& b) const
    {
        return owner_ != nullptr && owner_ == b.owner_ && bytes_.data() + bytes_.size() == b.bytes_.data();
    }

    // The same bytes, kept alive: itself where owned, else an owned copy.
    SharedText kept() const& { return owned() ? *this : SharedText(std::string(bytes_)); }
    SharedText kept() && { return owned() ? std::move(*this) : SharedText(std::string(bytes_)); }

    // Part of the bytes, held by the same owner.
    SharedText substr(std::size_t pos, std::size_t n = std::string_view::npos) const
    {
        return SharedText(owner_, bytes_.substr(pos, n));
    }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.bytes_ == b.bytes_; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.bytes_ == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.bytes_ == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.bytes_ == b; }
    friend std::ostream& operator<<(std::ostream& os, const SharedText& t) { return os << t.bytes_; }

private:
    std::shared_ptr<const void> owner_;
    std::string_view bytes_;
};

} // namespace protocol
