#pragma once
// The compact binary encoding of every saved or logged record: varints, zigzag,
// raw little-endian floats, counted sequences, no names, no padding.
//   core::Writer w; core::write(w, setup);  auto back = core::decode<WorldSetup>(w.bytes());
// A record lists its fields once in a `visit_fields` beside it; `write` and `read`
// follow that list. Decoding never trusts a count for more memory than the input holds.
#include "core/random.hpp"
#include "core/type_traits.hpp"

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::core {

// Ordered as the decoder's private numbering; only the texts reach users.
enum class DecodeErrorKind : std::uint8_t {
    UnexpectedEnd = 0,
    BadVarint = 1,
    BadBool = 2,
    BadUtf8 = 3,
    BadOptionalTag = 4,
    DecodingFailed = 5,
};

struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::DecodingFailed;

    // The fixed one-line text of the kind.
    [[nodiscard]] std::string_view text() const;

    friend constexpr bool operator==(const DecodeError&, const DecodeError&) = default;
};

[[nodiscard]] std::string_view decode_error_text(DecodeErrorKind kind);

template <class T>
using Decoded = std::expected<T, DecodeError>;

// Longest varint form of each width and the largest value its last byte may hold.
struct VarintLimits {
    std::size_t max_bytes;
    std::uint8_t last_byte_max;
};
inline constexpr VarintLimits kVarint16{3, 3};
inline constexpr VarintLimits kVarint32{5, 15};
inline constexpr VarintLimits kVarint64{10, 1};
inline constexpr VarintLimits kVarint128{19, 3};

// Decoding a sequence reserves at most this many bytes of elements up front;
// beyond it the sequence grows as elements actually arrive.
inline constexpr std::size_t kMaxReserveBytes = std::size_t{1} << 20;

// Elements to reserve for a sequence whose count was read from the input: none
// when the count exceeds the bytes left (every element needs at least one), else
// at most a mebibyte's worth.
[[nodiscard]] constexpr std::size_t reserve_limit(
    std::uint64_t count, std::size_t element_size, std::size_t bytes_left) {
    if (count > bytes_left) return 0;
    const std::size_t cap = kMaxReserveBytes / (element_size == 0 ? 1 : element_size);
    return count < cap ? static_cast<std::size_t>(count) : cap;
}

[[nodiscard]] constexpr std::uint16_t zigzag16(std::int16_t n) {
    return static_cast<std::uint16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(n) << 1) ^ static_cast<std::uint16_t>(n >> 15));
}
[[nodiscard]] constexpr std::uint32_t zigzag32(std::int32_t n) {
    return (static_cast<std::uint32_t>(n) << 1) ^ static_cast<std::uint32_t>(n >> 31);
}
[[nodiscard]] constexpr std::uint64_t zigzag64(std::int64_t n) {
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}
[[nodiscard]] constexpr std::int16_t unzigzag16(std::uint16_t u) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((u >> 1) ^ (0u - (u & 1u))));
}
[[nodiscard]] constexpr std::int32_t unzigzag32(std::uint32_t u) {
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}
[[nodiscard]] constexpr std::int64_t unzigzag64(std::uint64_t u) {
    return static_cast<std::int64_t>((u >> 1) ^ (0ull - (u & 1ull)));
}

// Where a streaming Writer hands its bytes, in order: a digest, a counter.
class ByteSink {
public:
    virtual void take(std::span<const std::uint8_t> bytes) = 0;
    // Bytes that stay where they are, unchanged, until the sink's owner is done with it (a
    // column of the value being written): a sink may keep the view instead of a copy.
    virtual void take_in_place(std::span<const std::uint8_t> bytes) { take(bytes); }

protected:
    ~ByteSink() = default;
};

// Appends encoded values to a buffer it owns. Never fails. Given a ByteSink, it
// streams instead: the buffer holds only the small values since the last bulk
// write, and bulk writes (write_raw) go to the sink as they stand; call
// flush() before reading the sink.
class Writer {
public:
    Writer() = default;
    explicit Writer(ByteSink& sink) : sink_(&sink) {}

    void write_u8(std::uint8_t v) { buf_.push_back(v); }
    void write_i8(std::int8_t v) { buf_.push_back(static_cast<std::uint8_t>(v)); }
    void write_u16(std::uint16_t v) { write_varint(v); }
    void write_u32(std::uint32_t v) { write_varint(v); }
    void write_u64(std::uint64_t v) { write_varint(v); }
    void write_u128(u128 v);
    void write_i16(std::int16_t v) { write_varint(zigzag16(v)); }
    void write_i32(std::int32_t v) { write_varint(zigzag32(v)); }
    void write_i64(std::int64_t v) { write_varint(zigzag64(v)); }
    // Fixed width, little-endian, for fields whose width is part of the format
    // (headers); write_u32 and write_u64 above are varints.
    void write_u32_le(std::uint32_t v) { write_le(v); }
    void write_u64_le(std::uint64_t v) { write_le(v); }
    void write_f32(float v) { write_u32_le(std::bit_cast<std::uint32_t>(v)); }
    void write_f64(double v) { write_u64_le(std::bit_cast<std::uint64_t>(v)); }
    void write_bool(bool v) { buf_.push_back(v ? 1 : 0); }
    void write_optional_tag(bool present) { buf_.push_back(present ? 1 : 0); }
    // Element counts of sequences and maps, and positions in a column.
    void write_count(std::uint64_t n) { write_varint(n); }
    void write_index(std::uint64_t i) { write_varint(i); }
    void write_enum_index(std::uint32_t i) { write_varint(i); }
    void write_text(std::string_view s);
    // Bytes as they are, with no count (magic numbers, fixed headers).
    void write_raw(std::span<const std::uint8_t> bytes);
    // The same, for bytes that stay in place until the sink's owner is done (see ByteSink).
    void write_raw_in_place(std::span<const std::uint8_t> bytes);

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return buf_; }
    [[nodiscard]] std::vector<std::uint8_t> take() && { return std::move(buf_); }
    void reserve(std::size_t n) { buf_.reserve(n); }
    // Bytes written so far, streamed ones included.
    [[nodiscard]] std::size_t size() const { return streamed_ + buf_.size(); }
    // Streaming: hands the buffered bytes to the sink. Otherwise does nothing.
    void flush();

private:
    void write_varint(std::uint64_t v);
    template <class U>
    void write_le(U v);

    std::vector<std::uint8_t> buf_;
    ByteSink* sink_ = nullptr;
    std::size_t streamed_ = 0;
};

// Reads encoded values from a byte span through a cursor that only moves
// forward. Never reads past the end; a failed read leaves the cursor unspecified
// (the whole record's decode has failed).
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> input) : in_(input) {}

    [[nodiscard]] Decoded<std::uint8_t> read_u8();
    [[nodiscard]] Decoded<std::int8_t> read_i8();
    // A byte below 0x80 is the whole of most values a body holds (per-tile codes, counts, small
    // ids): it is read here, in line; every other value takes the general path.
    [[nodiscard]] Decoded<std::uint16_t> read_u16() {
        if (pos_ < in_.size() && in_[pos_] < 0x80) return in_[pos_++];
        return read_u16_varint();
    }
    [[nodiscard]] Decoded<std::uint32_t> read_u32() {
        if (pos_ < in_.size() && in_[pos_] < 0x80) return in_[pos_++];
        return read_u32_varint();
    }
    [[nodiscard]] Decoded<std::uint64_t> read_u64() {
        if (pos_ < in_.size() && in_[pos_] < 0x80) return in_[pos_++];
        return read_u64_varint();
    }
    [[nodiscard]] Decoded<u128> read_u128();
    [[nodiscard]] Decoded<std::int16_t> read_i16();
    [[nodiscard]] Decoded<std::int32_t> read_i32();
    [[nodiscard]] Decoded<std::int64_t> read_i64();
    // Exactly 4 or 8 bytes, little-endian (see write_u32_le).
    [[nodiscard]] Decoded<std::uint32_t> read_u32_le();
    [[nodiscard]] Decoded<std::uint64_t> read_u64_le();
    [[nodiscard]] Decoded<float> read_f32();
    [[nodiscard]] Decoded<double> read_f64();
    [[nodiscard]] Decoded<bool> read_bool();
    // True when a value follows.
    [[nodiscard]] Decoded<bool> read_optional_tag();
    [[nodiscard]] Decoded<std::uint64_t> read_count() { return read_u64(); }
    [[nodiscard]] Decoded<std::uint64_t> read_index() { return read_u64(); }
    // An enumeration index, refused unless below variant_count.
    [[nodiscard]] Decoded<std::uint32_t> read_enum_index(std::uint32_t variant_count) {
        if (pos_ < in_.size() && in_[pos_] < variant_count && in_[pos_] < 0x80) return in_[pos_++];
        return read_enum_index_varint(variant_count);
    }
    [[nodiscard]] Decoded<std::string> read_text();
    // The same text, checked the same way, viewed in place.
    [[nodiscard]] Decoded<std::span<const std::uint8_t>> read_text_bytes();
    // Exactly n bytes, viewed in place.
    [[nodiscard]] Decoded<std::span<const std::uint8_t>> read_raw(std::size_t n);
    // The bytes from the cursor on, at most `most` of them, up to the first that is not below
    // `bound`: below 0x80 each is the whole varint of a small value. The cursor moves past them.
    [[nodiscard]] std::span<const std::uint8_t> read_bytes_below(std::uint8_t bound, std::size_t most) {
        const std::size_t from = pos_;
        const std::size_t end = from + (most < in_.size() - from ? most : in_.size() - from);
        while (pos_ < end && in_[pos_] < bound) ++pos_;
        return in_.subspan(from, pos_ - from);
    }

    [[nodiscard]] std::size_t position() const { return pos_; }
    // Everything the reader reads from; position() counts from its first byte.
    [[nodiscard]] std::span<const std::uint8_t> input() const { return in_; }
    [[nodiscard]] std::size_t remaining() const { return in_.size() - pos_; }
    [[nodiscard]] bool at_end() const { return pos_ == in_.size(); }

private:
    template <class U>
    Decoded<U> read_varint(VarintLimits limits);
    [[nodiscard]] Decoded<std::uint16_t> read_u16_varint();
    [[nodiscard]] Decoded<std::uint32_t> read_u32_varint();
    [[nodiscard]] Decoded<std::uint64_t> read_u64_varint();
    [[nodiscard]] Decoded<std::uint32_t> read_enum_index_varint(std::uint32_t variant_count);
    template <class U>
    Decoded<U> read_le();

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

// Reserves for a sequence about to be read element by element from r (columns
// decoded by hand); see reserve_limit.
template <class T, class A>
void reserve_for_count(std::vector<T, A>& v, std::uint64_t count, const Reader& r) {
    v.reserve(reserve_limit(count, sizeof(T), r.remaining()));
}

// ---------------------------------------------------------------------------
// Generic codecs. Supported: bool, integers of 8 to 64 bits, u128, float,
// double, enumerations (as their index; reading needs an ADL-visible
// `std::uint32_t enum_variant_count(E)` beside the enum), std::string (text),
// std::vector (count, then elements), std::optional, std::array, std::pair,
// std::tuple, and records.
//
// A record lists its fields once, in declaration order, beside its type:
//     template <core::RecordOf<ColonySetup> R, class V>
//     void visit_fields(R& r, V&& v) {
//         auto& [id, species, seed, nest, established] = r;  // a new member stops the build
//         v(id); v(species); v(seed); v(nest); v(established);
//     }
// A type whose encoding is not a plain field list (an enumeration carrying data)
// instead provides ADL-visible `void write_value(core::Writer&, const T&)` and
// `core::Decoded<void> read_value(core::Reader&, T&)`.

// R is T or const T; constrains a record's visit_fields to that record.
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

namespace detail {

struct AnyFieldVisitor {
    template <class F>
    void operator()(F&) const {}
};

template <class T>
concept HasCustomCodec = requires(Writer& w, Reader& r, const T& c, T& m) {
    write_value(w, c);
    { read_value(r, m) } -> std::same_as<Decoded<void>>;
};

template <class T>
concept HasFields = requires(T& m, const T& c) {
    visit_fields(m, AnyFieldVisitor{});
    visit_fields(c, AnyFieldVisitor{});
};

template <class T>
concept HasEnumCount = std::is_enum_v<T> && requires(T e) {
    { enum_variant_count(e) } -> std::convertible_to<std::uint32_t>;
};

template <class T>
inline constexpr bool kUnsupported = false;

}  // namespace detail

template <class T>
void write(Writer& w, const T& v);
template <class T>
[[nodiscard]] Decoded<void> read(Reader& r, T& out);

template <class T>
void write(Writer& w, const T& v) {
    if constexpr (detail::HasCustomCodec<T>) {
        write_value(w, v);
    } else if constexpr (std::same_as<T, bool>) {
        w.write_bool(v);
    } else if constexpr (std::same_as<T, u128>) {
        w.write_u128(v);
    } else if constexpr (std::integral<T>) {
        static_assert(sizeof(T) <= 8, "integer wider than 64 bits");
        if constexpr (std::is_unsigned_v<T>) {
            if constexpr (sizeof(T) == 1)
                w.write_u8(static_cast<std::uint8_t>(v));
            else
                w.write_u64(static_cast<std::uint64_t>(v));  // same bytes at every width
        } else {
            if constexpr (sizeof(T) == 1)
                w.write_i8(static_cast<std::int8_t>(v));
            else if constexpr (sizeof(T) == 2)
                w.write_i16(static_cast<std::int16_t>(v));
            else if constexpr (sizeof(T) == 4)
                w.write_i32(static_cast<std::int32_t>(v));
            else
                w.write_i64(static_cast<std::int64_t>(v));
        }
    } else if constexpr (std::same_as<T, float>) {
        w.write_f32(v);
    } else if constexpr (std::same_as<T, double>) {
        w.write_f64(v);
    } else if constexpr (std::is_enum_v<T>) {
        w.write_enum_index(static_cast<std::uint32_t>(static_cast<std::underlying_type_t<T>>(v)));
    } else if constexpr (std::same_as<T, std::string>) {
        w.write_text(v);
    } else if constexpr (is_vector_v<T>) {
        static_assert(!std::same_as<typename T::value_type, bool>, "use a vector of u8 for flags");
        w.write_count(v.size());
        if constexpr (std::same_as<typename T::value_type, float> &&
                      std::endian::native == std::endian::little) {
            // The bytes of write_f32 for each, in one piece.
            w.write_raw({reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(float)});
        } else {
            for (const auto& e : v) write(w, e);
        }
    } else if constexpr (is_optional_v<T>) {
        w.write_optional_tag(v.has_value());
        if (v) write(w, *v);
    } else if constexpr (is_std_array_v<T>) {
        for (const auto& e : v) write(w, e);
    } else if constexpr (is_pair_or_tuple_v<T>) {
        std::apply([&w](const auto&... e) { (write(w, e), ...); }, v);
    } else if constexpr (detail::HasFields<T>) {
        visit_fields(v, [&w](const auto& f) { write(w, f); });
    } else {
        static_assert(
            detail::kUnsupported<T>, "no encoding for this type: give it visit_fields or write_value");
    }
}

namespace detail {

template <class T, class Read>
Decoded<void> assign_from(T& out, Read&& result) {
    if (!result) return std::unexpected(result.error());
    out = static_cast<T>(*result);
    return {};
}

// Sequences of these are read a run at a time, each element exactly as read() reads it alone.
// Varint columns: integers of 16 to 64 bits and enumerations, whose small values are one byte
// each. Fixed columns: bytes and floats, every pattern of their width a value.
template <class T>
inline constexpr bool kVarintColumn =
    !HasCustomCodec<T> && !std::same_as<T, bool> &&
    ((std::integral<T> && sizeof(T) >= 2 && sizeof(T) <= 8) || HasEnumCount<T>);
template <class T>
inline constexpr bool kFixedColumn =
    !HasCustomCodec<T> && !std::same_as<T, bool> &&
    ((std::integral<T> && sizeof(T) == 1) || std::same_as<T, float> || std::same_as<T, double>);

// The value whose whole varint (or enumeration index) is the one byte b.
template <class T>
[[nodiscard]] T small_value(std::uint8_t b) {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(b));
    } else if constexpr (std::is_unsigned_v<T>) {
        return static_cast<T>(b);
    } else if constexpr (sizeof(T) == 2) {
        return unzigzag16(b);
    } else if constexpr (sizeof(T) == 4) {
        return unzigzag32(b);
    } else {
        return unzigzag64(b);
    }
}

// `count` elements after those already in `items`: runs of one-byte values copied in a loop,
// anything else (a longer varint, an index past the variant count, the input's end) read as
// read() reads one element, with its verdict. The items grow only by bytes actually present.
template <class T, class A>
Decoded<void> read_varint_column(Reader& r, std::vector<T, A>& items, std::uint64_t count) {
    std::uint8_t bound = 0x80;
    if constexpr (std::is_enum_v<T>) {
        const auto variants = static_cast<std::uint32_t>(enum_variant_count(T{}));
        if (variants < bound) bound = static_cast<std::uint8_t>(variants);
    }
    while (count > 0) {
        const std::span<const std::uint8_t> run = r.read_bytes_below(
            bound, static_cast<std::size_t>(count < r.remaining() ? count : r.remaining()));
        if (!run.empty()) {
            const std::size_t at = items.size();
            items.resize(at + run.size());
            T* out = items.data() + at;
            for (std::size_t k = 0; k < run.size(); ++k) out[k] = small_value<T>(run[k]);
            count -= run.size();
            if (count == 0) break;
        }
        T item{};
        if (auto st = read(r, item); !st) return st;
        items.push_back(item);
        --count;
    }
    return {};
}

// `count` fixed-width little-endian values, copied whole. A column cut short can only end early,
// which reading it value by value would find too.
template <class T, class A>
Decoded<void> read_fixed_column(Reader& r, std::vector<T, A>& items, std::uint64_t count) {
    if (count > r.remaining() / sizeof(T))
        return std::unexpected(DecodeError{DecodeErrorKind::UnexpectedEnd});
    const auto n = static_cast<std::size_t>(count);
    const auto raw = r.read_raw(n * sizeof(T));
    if (!raw) return std::unexpected(raw.error());
    items.resize(n);
    if constexpr (sizeof(T) == 1 || std::endian::native == std::endian::little) {
        if (n != 0) std::memcpy(items.data(), raw->data(), raw->size());
    } else {
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        for (std::size_t i = 0; i < n; ++i) {
            Bits bits = 0;
            for (std::size_t k = 0; k < sizeof(T); ++k)
                bits |= static_cast<Bits>((*raw)[sizeof(T) * i + k]) << (8 * k);
            items[i] = std::bit_cast<T>(bits);
        }
    }
    return {};
}

template <class Tuple, std::size_t... I>
Decoded<void> read_elements(Reader& r, Tuple& t, std::index_sequence<I...>) {
    Decoded<void> status{};
    // Stops at the first failing element: later reads are skipped.
    ((status = status ? read(r, std::get<I>(t)) : status), ...);
    return status;
}

}  // namespace detail

template <class T>
Decoded<void> read(Reader& r, T& out) {
    if constexpr (detail::HasCustomCodec<T>) {
        return read_value(r, out);
    } else if constexpr (std::same_as<T, bool>) {
        return detail::assign_from(out, r.read_bool());
    } else if constexpr (std::same_as<T, u128>) {
        return detail::assign_from(out, r.read_u128());
    } else if constexpr (std::integral<T>) {
        static_assert(sizeof(T) <= 8, "integer wider than 64 bits");
        if constexpr (std::is_unsigned_v<T>) {
            if constexpr (sizeof(T) == 1)
                return detail::assign_from(out, r.read_u8());
            else if constexpr (sizeof(T) == 2)
                return detail::assign_from(out, r.read_u16());
            else if constexpr (sizeof(T) == 4)
                return detail::assign_from(out, r.read_u32());
            else
                return detail::assign_from(out, r.read_u64());
        } else {
            if constexpr (sizeof(T) == 1)
                return detail::assign_from(out, r.read_i8());
            else if constexpr (sizeof(T) == 2)
                return detail::assign_from(out, r.read_i16());
            else if constexpr (sizeof(T) == 4)
                return detail::assign_from(out, r.read_i32());
            else
                return detail::assign_from(out, r.read_i64());
        }
    } else if constexpr (std::same_as<T, float>) {
        return detail::assign_from(out, r.read_f32());
    } else if constexpr (std::same_as<T, double>) {
        return detail::assign_from(out, r.read_f64());
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(detail::HasEnumCount<T>, "declare std::uint32_t enum_variant_count(E) beside the enum");
        const auto index = r.read_enum_index(static_cast<std::uint32_t>(enum_variant_count(T{})));
        if (!index) return std::unexpected(index.error());
        out = static_cast<T>(static_cast<std::underlying_type_t<T>>(*index));
        return {};
    } else if constexpr (std::same_as<T, std::string>) {
        return detail::assign_from(out, r.read_text());
    } else if constexpr (is_vector_v<T>) {
        static_assert(!std::same_as<typename T::value_type, bool>, "use a vector of u8 for flags");
        using E = typename T::value_type;
        const auto count = r.read_count();
        if (!count) return std::unexpected(count.error());
        T items(out.get_allocator());
        if constexpr (detail::kFixedColumn<E>) {
            if (auto st = detail::read_fixed_column(r, items, *count); !st) return st;
        } else {
            reserve_for_count(items, *count, r);
            if constexpr (detail::kVarintColumn<E>) {
                if (auto st = detail::read_varint_column(r, items, *count); !st) return st;
            } else {
                for (std::uint64_t i = 0; i < *count; ++i) {
                    E item{};
                    if (auto st = read(r, item); !st) return st;
                    items.push_back(std::move(item));
                }
            }
        }
        out = std::move(items);
        return {};
    } else if constexpr (is_optional_v<T>) {
        const auto present = r.read_optional_tag();
        if (!present) return std::unexpected(present.error());
        if (!*present) {
            out.reset();
            return {};
        }
        typename T::value_type value{};
        if (auto st = read(r, value); !st) return st;
        out = std::move(value);
        return {};
    } else if constexpr (is_std_array_v<T>) {
        for (auto& e : out) {
            if (auto st = read(r, e); !st) return st;
        }
        return {};
    } else if constexpr (is_pair_or_tuple_v<T>) {
        return detail::read_elements(r, out, std::make_index_sequence<std::tuple_size_v<T>>{});
    } else if constexpr (detail::HasFields<T>) {
        Decoded<void> status{};
        visit_fields(out, [&r, &status](auto& f) {
            if (status) status = read(r, f);
        });
        return status;
    } else {
        static_assert(
            detail::kUnsupported<T>, "no encoding for this type: give it visit_fields or read_value");
    }
}

// Steps over one value as read would read it, with the same verdict and the same error, keeping
// nothing: a text is checked in place and a sequence is not stored. A type with a codec of its
// own may give an ADL-visible `core::Decoded<void> skip_value(core::Reader&, std::type_identity<T>)`;
// without one its value is read into a temporary.
template <class T>
[[nodiscard]] Decoded<void> skip(Reader& r) {
    if constexpr (detail::HasCustomCodec<T>) {
        if constexpr (requires { skip_value(r, std::type_identity<T>{}); }) {
            return skip_value(r, std::type_identity<T>{});
        } else {
            T value{};
            return read_value(r, value);
        }
    } else if constexpr (std::same_as<T, std::string>) {
        const auto text = r.read_text_bytes();
        if (!text) return std::unexpected(text.error());
        return {};
    } else if constexpr (is_vector_v<T>) {
        static_assert(!std::same_as<typename T::value_type, bool>, "use a vector of u8 for flags");
        const auto count = r.read_count();
        if (!count) return std::unexpected(count.error());
        for (std::uint64_t i = 0; i < *count; ++i) {
            if (auto st = skip<typename T::value_type>(r); !st) return st;
        }
        return {};
    } else if constexpr (is_optional_v<T>) {
        const auto present = r.read_optional_tag();
        if (!present) return std::unexpected(present.error());
        if (!*present) return {};
        return skip<typename T::value_type>(r);
    } else if constexpr (detail::HasFields<T> && !std::is_trivially_copyable_v<T>) {
        T scratch{};
        Decoded<void> status{};
        visit_fields(scratch, [&r, &status](auto& f) {
            if (status) status = skip<std::remove_cvref_t<decltype(f)>>(r);
        });
        return status;
    } else {
        // Scalars, enumerations, fixed arrays and plain records hold nothing worth sparing.
        T value{};
        return read(r, value);
    }
}

// A fresh value read from the cursor; nothing partial on failure.
template <class T>
[[nodiscard]] Decoded<T> read_as(Reader& r) {
    T value{};
    if (auto st = read(r, value); !st) return std::unexpected(st.error());
    return value;
}

[[nodiscard]] inline std::vector<std::uint8_t> encode_bytes(const auto& value) {
    Writer w;
    write(w, value);
    return std::move(w).take();
}

// Decodes one value from the front of the bytes; bytes after it are ignored.
template <class T>
[[nodiscard]] Decoded<T> decode(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    return read_as<T>(r);
}

}  // namespace zorvane::core
