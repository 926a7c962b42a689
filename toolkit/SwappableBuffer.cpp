#include "toolkit/SwappableBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define PA_MOVE_PAGES 1
#endif

namespace toolkit {

namespace {

// Trades the bytes of two buffers through a scratch copy.
void TradeByCopy(void* a, void* b, std::size_t size)
{
    const auto scratch = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::memcpy(scratch.get(), a, size);
    std::memcpy(a, b, size);
    std::memcpy(b, scratch.get(), size);
}

#if defined(PA_MOVE_PAGES)

// Buffers of a few megabytes sit on 2 MB boundaries and ask for huge pages: a trade then
// moves a handful of page-table entries instead of one per 4 KB page, and reading a file
// into them misses the address cache less.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t size)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t unit = size >= kHugePage ? kHugePage : page;
    return (std::max<std::size_t>(size, 1) + unit - 1) / unit * unit;
}

void* MapPages(std::size_t bytes, int protection)
{
    if (bytes < kHugePage) {
        void* p = ::mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return p;
    }
    // Map a huge page more than needed and give back what lies outside the boundaries.
    void* p = ::mmap(nullptr, bytes + kHugePage, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(p, aligned - start);
    ::munmap(reinterpret_cast<void*>(aligned + bytes), start + kHugePage - aligned);
    // Only a wish: without huge pages everything works the same, a little slower.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// Moves the pages at `from` to `to`, replacing what was mapped there, and leaves `from`
// mapped with fresh (zero) pages: every address stays taken throughout, so no other
// thread's mapping can land in a gap between the moves.
bool MovePages(void* from, void* to, std::size_t bytes)
{
    return ::mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to) != MAP_FAILED;
}

#endif

} // namespace

#if defined(PA_MOVE_PAGES)

SwappableBuffer::SwappableBuffer(std::size_t size)
    : size_(size), mapped_(Rounded(size)), live_(MapPages(mapped_, PROT_READ | PROT_WRITE))
{
}

SwappableBuffer::~SwappableBuffer()
{
    ::munmap(live_, mapped_);
    if (spare_)
        ::munmap(spare_, mapped_);
}

void* SwappableBuffer::spare()
{
    if (!spare_)
        spare_ = MapPages(mapped_, PROT_READ | PROT_WRITE);
    return spare_;
}

void SwappableBuffer::takeSpare()
{
    void* const spare = this->spare();
    // A place to park the live pages while the spare's move in.
    void* const parking = MapPages(mapped_, PROT_NONE);
    if (MovePages(live_, parking, mapped_)) {
        if (MovePages(spare, live_, mapped_)) {
            // The spare got fresh pages in the move; the old live bytes go there.
            if (!MovePages(parking, spare, mapped_))
                std::memcpy(spare, parking, size_);
            ::munmap(parking, mapped_);
            return;
        }
        // The spare's pages did not move: the live ones go back where they were. Failing
        // that the live buffer would read as zeros, which no caller expects.
        if (!MovePages(parking, live_, mapped_))
            std::abort();
    }
    ::munmap(parking, mapped_);
    // No page moves here (an older kernel).
    TradeByCopy(live_, spare, size_);
}

#else

SwappableBuffer::SwappableBuffer(std::size_t size)
    : size_(size), mapped_(size), live_(std::calloc(1, size ? size : 1))
{
    if (!live_)
        throw std::bad_alloc();
}

SwappableBuffer::~SwappableBuffer()
{
    std::free(live_);
    std::free(spare_);
}

void* SwappableBuffer::spare()
{
    if (!spare_ && !(spare_ = std::calloc(1, size_ ? size_ : 1)))
        throw std::bad_alloc();
    return spare_;
}

void SwappableBuffer::takeSpare()
{
    TradeByCopy(live_, this->spare(), size_);
}

#endif

} // namespace toolkit
