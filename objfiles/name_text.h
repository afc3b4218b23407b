#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace qm::objfiles {

/// The tables' names back to back: bytes with a size and a capacity, grown without filling the
/// new room. A load appends thousands of short names, so an append of a short name is a few
/// fixed-size moves instead of a call. Names are bytes, zeros included: no terminator is kept.
class NameText
{
public:
    /// The longest name appended by fixed-size moves.
    static constexpr std::size_t kChunk = 32;

    NameText() = default;
    explicit NameText(std::string_view s) { append(s.data(), s.size()); }
    NameText(const NameText &o)
    {
        if (!o.empty())
            append(o.data(), o.size());
    }
    NameText(NameText &&o) noexcept
        : m_data(std::move(o.m_data)), m_size(o.m_size), m_capacity(o.m_capacity)
    {
        o.m_size = o.m_capacity = 0;
    }
    NameText &operator=(const NameText &o)
    {
        if (this != &o) {
            m_size = 0;
            if (!o.empty())
                append(o.data(), o.size());
        }
        return *this;
    }
    NameText &operator=(NameText &&o) noexcept
    {
        if (this != &o) {
            m_data = std::move(o.m_data);
            m_size = o.m_size;
            m_capacity = o.m_capacity;
            o.m_size = o.m_capacity = 0;
        }
        return *this;
    }

    const char *data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t capacity() const { return m_capacity; }
    operator std::string_view() const { return {m_data.get(), m_size}; }

    /// Room for `n` bytes in all without growing.
    void reserve(std::size_t n)
    {
        if (n > m_capacity)
            grow(n, nullptr, 0);
    }
    /// Empty, keeping the capacity.
    void clear() { m_size = 0; }

    /// Appends `n` bytes; they may be part of this text.
    void append(const char *s, std::size_t n)
    {
        if (n > m_capacity - m_size) [[unlikely]] {
            grow(m_size + n, s, n);
            return;
        }
        char *to = m_data.get() + m_size;
        // Two moves that may overlap cover any length from 8 to 16 (and from 16 to 32); they
        // read the name's bytes only.
        if (n >= 16) {
            if (n <= 32) {
                move16(to, s);
                move16(to + n - 16, s + n - 16);
            } else {
                std::memcpy(to, s, n);
            }
        } else if (n >= 8) {
            move8(to, s);
            move8(to + n - 8, s + n - 8);
        } else if (n >= 4) {
            move4(to, s);
            move4(to + n - 4, s + n - 4);
        } else if (n != 0) {
            to[0] = s[0];
            to[n / 2] = s[n / 2];
            to[n - 1] = s[n - 1];
        }
        m_size += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    /// Appends `n` bytes of a block readable up to `readableEnd`, outside this text: a short
    /// name with a chunk's bytes after it readable is copied as one chunk, whose bytes past
    /// its end are overwritten by the next name or land in the room kept at the buffer's end.
    void appendFrom(const char *s, std::size_t n, const char *readableEnd)
    {
        if (n <= kChunk && std::size_t(readableEnd - s) >= kChunk && chunkFits()) [[likely]] {
            appendChunk(s, n);
            return;
        }
        append(s, n);
    }
    /// Whether a chunk fits past the end without growing.
    bool chunkFits() const { return m_capacity - m_size >= kChunk; }
    /// Appends `n` bytes, at most a chunk, as one chunk: for a caller that knows a chunk is
    /// readable at `s`, outside this text, and that it fits. No call: nothing grows.
    void appendChunk(const char *s, std::size_t n)
    {
        char *const to = m_data.get() + m_size;
        move16(to, s);
        move16(to + 16, s + 16);
        m_size += n;
    }

private:
    static void move16(char *to, const char *from) { std::memcpy(to, from, 16); }
    static void move8(char *to, const char *from) { std::memcpy(to, from, 8); }
    static void move4(char *to, const char *from) { std::memcpy(to, from, 4); }
    // Room for `size` bytes and a chunk past them, then `n` bytes of `s` appended (they may
    // be in the old buffer, freed only after they are copied).
    void grow(std::size_t size, const char *s, std::size_t n);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0; // the buffer's bytes
};

} // namespace qm::objfiles
