#pragma once
// Something an owner keeps beside its state without it being state: caches derived from the
// state, working storage reused from call to call.
//   struct Site { std::vector<Tile> tiles; core::Kept<SiteCaches> caches; };  // site.caches.chambers
// A copy starts afresh (a default T), a move takes the value along and leaves the source afresh,
// and any two compare equal, so the owner's copies and comparisons see only its state. A
// copy-assigned one starts afresh too.
#include <utility>

namespace zorvane::core {

template <class T>
struct Kept : T {
    Kept() = default;
    Kept(const Kept&) : T() {}
    Kept(Kept&& other) noexcept : T(std::move(static_cast<T&>(other))) { static_cast<T&>(other) = T(); }
    Kept& operator=(const Kept&) {
        static_cast<T&>(*this) = T();
        return *this;
    }
    Kept& operator=(Kept&& other) noexcept {
        if (this != &other) {
            static_cast<T&>(*this) = std::move(static_cast<T&>(other));
            static_cast<T&>(other) = T();
        }
        return *this;
    }
    ~Kept() = default;

    friend bool operator==(const Kept&, const Kept&) { return true; }
};

}  // namespace zorvane::core
