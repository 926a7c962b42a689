#pragma once
#include <cstddef>
#include <new>
#include <type_traits>

namespace toolkit {

// A buffer whose address never changes (views and handlers keep references into it),
// with a spare of the same size beside it. A new content is built in the spare and
// then taken: the two buffers trade contents. Where the system can move pages between
// addresses (Linux) the trade moves page tables and copies nothing, so taking a
// 7 MB recording costs microseconds instead of a 7 MB copy; elsewhere it copies.
//
// Both buffers are anonymous pages: they cost no memory until written, and start
// zeroed. The spare is made when first asked for.
class SwappableBuffer {
public:
    explicit SwappableBuffer(std::size_t size);
    ~SwappableBuffer();
    SwappableBuffer(const SwappableBuffer&) = delete;
    SwappableBuffer& operator=(const SwappableBuffer&) = delete;

    std::size_t size() const { return size_; }
    void* live() const { return live_; }
    // The spare's bytes are whatever the last trade or fill left there.
    void* spare();
    // The spare's bytes become the live buffer's and the live buffer's the spare's.
    void takeSpare();

private:
    std::size_t size_;  // bytes asked for
    std::size_t mapped_; // rounded up to whole pages (whole huge pages from 2 MB on)
    void* live_;
    void* spare_ = nullptr;
};

// A SwappableBuffer holding one T.
template <class T>
class Swappable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "trading pages moves the bytes of the object, nothing else");

public:
    Swappable() : buffer_(sizeof(T)) { ::new (buffer_.live()) T; }
    T& live() { return *static_cast<T*>(buffer_.live()); }
    const T& live() const { return *static_cast<const T*>(buffer_.live()); }
    T& spare()
    {
        void* p = buffer_.spare();
        return *::new (p) T;
    }
    void takeSpare() { buffer_.takeSpare(); }

private:
    SwappableBuffer buffer_;
};

} // namespace toolkit
