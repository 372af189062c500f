/*
 * Defines the out-of-line members of Writer and Reader. Writer appends to its buffer, or hands
 * runs to its sink in write order while counting what was streamed. Each Reader method moves pos_
 * forward only after checking the bytes it needs, and reports failures as a DecodeErrorKind.
 */
#include "core/encoding.hpp"

#include "core/little_endian.hpp"
#include "core/utf8.hpp"

#include <array>

namespace zorvane::core {

// The fallback after the switch covers a kind value outside the listed enumerators.
std::string_view decode_error_text(DecodeErrorKind kind) {
    switch (kind) {
        case DecodeErrorKind::UnexpectedEnd:
            return "Hit the end of buffer, expected more data";
        case DecodeErrorKind::BadVarint:
            return "Found a varint that didn't terminate. Is the usize too big for this platform?";
        case DecodeErrorKind::BadBool:
            return "Found a bool that wasn't 0 or 1";
        case DecodeErrorKind::BadUtf8:
            return "Tried to parse invalid utf-8";
        case DecodeErrorKind::BadOptionalTag:
            return "Found an optional tag that wasn't 0 or 1";
        case DecodeErrorKind::DecodingFailed:
            return "Deserialisation of a value failed";
    }
    return "Deserialisation of a value failed";
}

std::string_view DecodeError::text() const { return decode_error_text(kind); }

namespace {

std::unexpected<DecodeError> fail(DecodeErrorKind kind) { return std::unexpected(DecodeError{kind}); }

}  // namespace

// Seven bits at a time, low bits first, with the high bit marking more to come. For example 300
// becomes 0xAC 0x02: 300 & 0x7F is 0x2C, plus the continuation bit, then 300 >> 7 leaves 2.
void Writer::write_varint(std::uint64_t v) {
    while (v >= 0x80) {
        buf_.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    buf_.push_back(static_cast<std::uint8_t>(v));
}

void Writer::write_u128(u128 v) {
    while (v >= 0x80) {
        buf_.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    buf_.push_back(static_cast<std::uint8_t>(v));
}

template <class U>
void Writer::write_le(U v) {
    std::array<std::uint8_t, sizeof(U)> bytes;
    store_le(bytes.data(), v);
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}
// The template is defined only in this file, so these two widths are the only ones callers can
// link against.
template void Writer::write_le(std::uint32_t v);
template void Writer::write_le(std::uint64_t v);

// The byte count comes first and no terminator follows, so text may contain any bytes, zero
// included.
void Writer::write_text(std::string_view s) {
    write_count(s.size());
    buf_.insert(buf_.end(), s.begin(), s.end());
}

namespace {
// Streaming, a run this long goes straight to the sink (after what precedes it).
constexpr std::size_t kStreamDirect = 1024;
}  // namespace

void Writer::write_raw(std::span<const std::uint8_t> bytes) {
    // The flush comes first so that the small values buffered earlier reach the sink before this
    // run. Adding to streamed_ keeps size() counting every byte.
    if (sink_ != nullptr && bytes.size() >= kStreamDirect) {
        flush();
        sink_->take(bytes);
        streamed_ += bytes.size();
        return;
    }
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}

void Writer::write_raw_in_place(std::span<const std::uint8_t> bytes) {
    // take_in_place lets the sink keep a view rather than a copy. Shorter runs are still copied
    // into the buffer.
    if (sink_ != nullptr && bytes.size() >= kStreamDirect) {
        flush();
        sink_->take_in_place(bytes);
        streamed_ += bytes.size();
        return;
    }
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}

void Writer::flush() {
    // Without a sink the bytes stay in buf_ for bytes() or take().
    if (sink_ == nullptr || buf_.empty()) return;
    sink_->take(buf_);
    streamed_ += buf_.size();
    buf_.clear();
}

template <class U>
Decoded<U> Reader::read_varint(VarintLimits limits) {
    U value = 0;
    for (std::size_t i = 0; i < limits.max_bytes; ++i) {
        if (pos_ >= in_.size()) return fail(DecodeErrorKind::UnexpectedEnd);
        const std::uint8_t b = in_[pos_++];
        // For kVarint32 {5, 15} the fifth byte supplies bits 28 and up, and only 4 of those fit in
        // 32 bits, so it may be at most 0x0F. A longer or wider encoding fails here instead of
        // being silently truncated.
        const bool last = i + 1 == limits.max_bytes;
        // At the last position a continuation bit is above every bound too.
        if (last && b > limits.last_byte_max) return fail(DecodeErrorKind::BadVarint);
        value |= static_cast<U>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return value;
    }
    return fail(DecodeErrorKind::BadVarint);  // unreachable: the last byte always ends the loop
}

Decoded<std::uint8_t> Reader::read_u8() {
    if (pos_ >= in_.size()) return fail(DecodeErrorKind::UnexpectedEnd);
    return in_[pos_++];
}

Decoded<std::int8_t> Reader::read_i8() {
    const auto b = read_u8();
    if (!b) return std::unexpected(b.error());
    return static_cast<std::int8_t>(*b);
}

// The inline read_u16 and its siblings already took single-byte values, so only longer forms
// arrive here.
Decoded<std::uint16_t> Reader::read_u16_varint() { return read_varint<std::uint16_t>(kVarint16); }
Decoded<std::uint32_t> Reader::read_u32_varint() { return read_varint<std::uint32_t>(kVarint32); }
Decoded<std::uint64_t> Reader::read_u64_varint() { return read_varint<std::uint64_t>(kVarint64); }
Decoded<u128> Reader::read_u128() { return read_varint<u128>(kVarint128); }

Decoded<std::int16_t> Reader::read_i16() {
    const auto u = read_u16();
    if (!u) return std::unexpected(u.error());
    // Zigzag maps 0, 1, 2, 3 back to 0, -1, 1, -2, so small negatives stay short as varints.
    return unzigzag16(*u);
}

Decoded<std::int32_t> Reader::read_i32() {
    const auto u = read_u32();
    if (!u) return std::unexpected(u.error());
    return unzigzag32(*u);
}

Decoded<std::int64_t> Reader::read_i64() {
    const auto u = read_u64();
    if (!u) return std::unexpected(u.error());
    return unzigzag64(*u);
}

template <class U>
Decoded<U> Reader::read_le() {
    const auto raw = read_raw(sizeof(U));
    if (!raw) return std::unexpected(raw.error());
    return load_le<U>(raw->data());
}

Decoded<std::uint32_t> Reader::read_u32_le() { return read_le<std::uint32_t>(); }

Decoded<std::uint64_t> Reader::read_u64_le() { return read_le<std::uint64_t>(); }

Decoded<float> Reader::read_f32() {
    const auto bits = read_u32_le();
    if (!bits) return std::unexpected(bits.error());
    // The bit pattern is reinterpreted as it stands, which is the exact inverse of write_f32.
    return std::bit_cast<float>(*bits);
}

Decoded<double> Reader::read_f64() {
    const auto bits = read_u64_le();
    if (!bits) return std::unexpected(bits.error());
    return std::bit_cast<double>(*bits);
}

Decoded<bool> Reader::read_bool() {
    const auto b = read_u8();
    if (!b) return std::unexpected(b.error());
    // Only 0 and 1 are accepted; a 2 fails instead of reading as true.
    if (*b > 1) return fail(DecodeErrorKind::BadBool);
    return *b == 1;
}

Decoded<bool> Reader::read_optional_tag() {
    const auto b = read_u8();
    if (!b) return std::unexpected(b.error());
    if (*b > 1) return fail(DecodeErrorKind::BadOptionalTag);
    return *b == 1;
}

Decoded<std::uint32_t> Reader::read_enum_index_varint(std::uint32_t variant_count) {
    // Here the index is either 0x80 or more, or at least variant_count, or the input has ended;
    // both paths apply the same bound.
    const auto i = read_u32();
    if (!i) return std::unexpected(i.error());
    if (*i >= variant_count) return fail(DecodeErrorKind::DecodingFailed);
    return *i;
}

Decoded<std::string> Reader::read_text() {
    const auto raw = read_text_bytes();
    if (!raw) return std::unexpected(raw.error());
    return std::string(raw->begin(), raw->end());
}

Decoded<std::span<const std::uint8_t>> Reader::read_text_bytes() {
    const auto len = read_count();
    if (!len) return std::unexpected(len.error());
    // The count is compared while it is still 64 bits wide. The size_t cast could otherwise wrap
    // where size_t is 32 bits.
    if (*len > remaining()) return fail(DecodeErrorKind::UnexpectedEnd);
    const auto raw = read_raw(static_cast<std::size_t>(*len));
    if (!raw) return std::unexpected(raw.error());
    // The bytes are checked only after the cursor has moved. A failure fails the whole decode
    // anyway.
    if (!is_valid_utf8(*raw)) return fail(DecodeErrorKind::BadUtf8);
    return raw;
}

Decoded<std::span<const std::uint8_t>> Reader::read_raw(std::size_t n) {
    if (n > remaining()) return fail(DecodeErrorKind::UnexpectedEnd);
    // The result is a view into the input, valid only while the input lives.
    const auto out = in_.subspan(pos_, n);
    pos_ += n;
    return out;
}

}  // namespace zorvane::core
