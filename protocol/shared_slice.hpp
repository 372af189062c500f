#pragma once
// Immutable, reference-counted runs of values that consecutive frames share: a plane
// or a list the next frame did not change is handed over, never copied.
//   protocol::SliceWriter<float> out(n);  fill(out.data());  protocol::Plane p = std::move(out).finish();
//   if (p.same_buffer(previous)) { /* shared, not rebuilt */ }
// One allocation per slice; once finished nobody can write to it, so any number of
// frames (and threads) may hold it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::protocol {

template <class T>
class SharedSlice {
public:
    SharedSlice() = default;
    SharedSlice(std::shared_ptr<const T[]> data, std::size_t size) : data_(std::move(data)), size_(size) {}

    // The values moved into one fresh shared buffer.
    [[nodiscard]] static SharedSlice from_vector(std::vector<T> values);

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] const T* data() const { return data_.get(); }
    [[nodiscard]] std::span<const T> span() const { return {data_.get(), size_}; }
    [[nodiscard]] const T* begin() const { return data_.get(); }
    [[nodiscard]] const T* end() const { return data_.get() + size_; }
    [[nodiscard]] const T& operator[](std::size_t i) const { return data_[i]; }
    [[nodiscard]] const T& front() const { return data_[0]; }
    [[nodiscard]] const T& back() const { return data_[size_ - 1]; }
    [[nodiscard]] std::vector<T> to_vector() const { return {begin(), end()}; }

    // The one buffer behind both, not merely equal values.
    [[nodiscard]] bool same_buffer(const SharedSlice& other) const {
        return data_ == other.data_ && size_ == other.size_;
    }

private:
    std::shared_ptr<const T[]> data_;
    std::size_t size_ = 0;
};

// Fills a fresh buffer of a fixed length, then hands it over as a SharedSlice.
// Trivial values start uninitialised (every slot must be written), others
// value-initialised; `zeroed` asks for zeros either way.
template <class T>
class SliceWriter {
public:
    explicit SliceWriter(std::size_t size, bool zeroed = false) : size_(size) {
        if constexpr (std::is_trivially_default_constructible_v<T>) {
            data_ = zeroed ? std::make_shared<T[]>(size) : std::make_shared_for_overwrite<T[]>(size);
        } else {
            data_ = std::make_shared<T[]>(size);
        }
    }

    [[nodiscard]] T* data() { return data_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] T& operator[](std::size_t i) { return data_[i]; }
    [[nodiscard]] std::span<T> span() { return {data_.get(), size_}; }

    [[nodiscard]] SharedSlice<T> finish() && { return SharedSlice<T>(std::move(data_), size_); }

private:
    std::shared_ptr<T[]> data_;
    std::size_t size_ = 0;
};

template <class T>
SharedSlice<T> SharedSlice<T>::from_vector(std::vector<T> values) {
    SliceWriter<T> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = std::move(values[i]);
    return std::move(out).finish();
}

// A per-tile f32 plane and a per-tile flag plane (0 or 1), row-major.
using Plane = SharedSlice<float>;
using FlagPlane = SharedSlice<std::uint8_t>;

// A text several views hold at once (the species code of every ant of a colony).
using SharedString = std::shared_ptr<const std::string>;

}  // namespace zorvane::protocol
