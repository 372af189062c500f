#pragma once
// Something an owner keeps beside its state without it being state: caches derived from the
// state, working storage reused from call to call.
//   struct Site { std::vector<Tile> tiles; core::Kept<SiteCaches> caches; };  // site.caches->chambers
// The value is made on first use and held apart, so the owner moves it along for the price of a
// pointer. A copy starts afresh (none made yet), so does the source of a move and anything
// copy-assigned to, and any two compare equal: the owner's copies and comparisons see only its state.
#include <memory>

namespace zorvane::core {

template <class T>
class Kept {
public:
    Kept() = default;
    Kept(const Kept&) noexcept {}
    Kept(Kept&&) noexcept = default;
    Kept& operator=(const Kept&) noexcept {
        value_.reset();
        return *this;
    }
    Kept& operator=(Kept&&) noexcept = default;
    ~Kept() = default;

    // The value, a default T made at the first call.
    [[nodiscard]] T& operator*() {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }
    [[nodiscard]] T* operator->() { return &**this; }
    // Whether a value has been made (and not given away since).
    [[nodiscard]] bool made() const { return value_ != nullptr; }
    // The value if one has been made, for a reader that must not make one.
    [[nodiscard]] const T* if_made() const { return value_.get(); }

    friend bool operator==(const Kept&, const Kept&) { return true; }

private:
    std::unique_ptr<T> value_;
};

}  // namespace zorvane::core
