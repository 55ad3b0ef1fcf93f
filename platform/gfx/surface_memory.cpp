#include "platform/gfx/surface_memory.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

namespace gfx::surface_memory {

namespace {

constexpr size_t kHugePageBytes = size_t{2} << 20;
// From two huge pages on a surface gets a mapping of its own in huge pages.
constexpr size_t kOwnMappingFromBytes = 2 * kHugePageBytes;
// From this size surfaces share huge pages kept for them (a pool's 256 x 256 and 512 x 512
// textures among them): under virtualisation the first touch of every small page traps, and
// costs more than clearing it, while a huge page traps once. Pieces of at most half a huge page
// that leave at most a quarter of their huge page unused share; other sizes up to the own
// mappings get a mapping of small pages, faulted in by the call that makes it.
constexpr size_t kSharedFromBytes = size_t{256} << 10;
constexpr size_t kMostUnusedOfShared = kHugePageBytes / 4;

// Anonymous memory (zero, as the kernel hands it out) aligned to a huge page and marked for
// huge pages: an 8000 x 6000 surface then faults in 92 steps instead of 47,000. Null when the
// mapping cannot be had; mappedBytes is what the release unmaps.
void* mapHugePages(size_t bytes, size_t& mappedBytes)
{
    const size_t length = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    void* raw = ::mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto rawStart = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (rawStart + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
    const size_t head = start - rawStart;
    if (head > 0)
        ::munmap(raw, head);
    ::munmap(reinterpret_cast<void*>(start + length), kHugePageBytes - head);
    // Only advice: where huge pages are off the mapping works with small ones. The pages are then
    // faulted in by one call (a kernel without it leaves them to the first touches), since a
    // surface is made to be drawn on whole.
    ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    ::madvise(reinterpret_cast<void*>(start), length, MADV_POPULATE_WRITE);
    mappedBytes = length;
    return reinterpret_cast<void*>(start);
}

void* mapPopulated(size_t bytes, size_t& mappedBytes)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t length = (bytes + page - 1) & ~(page - 1);
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    mappedBytes = length;
    return memory;
}

// Huge pages cut into pieces of one size; a huge page goes back to the system when its last
// piece does. A piece taken again is cleared then, not when given back: a pool given back whole
// unmaps its pages without writing them.
class SharedHugePages {
public:
    static size_t pieceBytesFor(size_t bytes)
    {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t piece = (bytes + page - 1) & ~(page - 1);
        const bool shares =
            piece >= kSharedFromBytes && piece <= kHugePageBytes / 2 && kHugePageBytes % piece <= kMostUnusedOfShared;
        return shares ? piece : 0;
    }

    void* take(size_t pieceBytes)
    {
        void* piece = nullptr;
        bool written = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::set<uintptr_t>& room = withRoom_[pieceBytes];
            if (room.empty()) {
                size_t mapped = 0;
                void* page = mapHugePages(kHugePageBytes, mapped);
                if (!page)
                    return nullptr;
                const auto base = reinterpret_cast<uintptr_t>(page);
                pages_[base] = {pieceBytes, 0, 0, static_cast<int>(kHugePageBytes / pieceBytes)};
                room.insert(base);
            }
            const uintptr_t base = *room.begin();
            HugePage& page = pages_[base];
            const int index = std::countr_one(page.used);
            const uint32_t bit = 1u << index;
            written = (page.handedOut & bit) != 0;
            page.used |= bit;
            page.handedOut |= bit;
            if (std::popcount(page.used) == page.pieces)
                room.erase(base);
            piece = reinterpret_cast<void*>(base + static_cast<size_t>(index) * pieceBytes);
        }
        // A piece used before holds its last surface's pixels; a fresh one is the kernel's zero.
        if (written)
            std::memset(piece, 0, pieceBytes);
        return piece;
    }

    void give(void* memory, size_t pieceBytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto at = reinterpret_cast<uintptr_t>(memory);
        auto found = pages_.upper_bound(at);
        if (found == pages_.begin())
            return;
        --found;
        const uintptr_t base = found->first;
        HugePage& page = found->second;
        page.used &= ~(1u << ((at - base) / pieceBytes));
        if (page.used == 0) {
            withRoom_[pieceBytes].erase(base);
            pages_.erase(found);
            ::munmap(reinterpret_cast<void*>(base), kHugePageBytes);
            return;
        }
        withRoom_[pieceBytes].insert(base);
    }

private:
    struct HugePage {
        size_t pieceBytes;
        uint32_t used;      // a bit for each piece held by a surface
        uint32_t handedOut; // a bit for each piece a surface has held
        int pieces;
    };
    std::mutex mutex_;
    std::map<uintptr_t, HugePage> pages_;            // by where they start
    std::map<size_t, std::set<uintptr_t>> withRoom_; // by piece size: pages with a free piece
};

SharedHugePages& sharedHugePages()
{
    static SharedHugePages* pages = new SharedHugePages; // surfaces may outlive static destruction
    return *pages;
}

} // namespace

Block take(size_t bytes)
{
    Block block;
    if (bytes >= kOwnMappingFromBytes) {
        block.origin = Origin::Mapping;
        block.memory = mapHugePages(bytes, block.bytes);
    } else if (const size_t piece = SharedHugePages::pieceBytesFor(bytes); piece > 0) {
        block.origin = Origin::SharedHugePage;
        block.bytes = piece;
        block.memory = sharedHugePages().take(piece);
    } else if (bytes >= kSharedFromBytes) {
        block.origin = Origin::Mapping;
        block.memory = mapPopulated(bytes, block.bytes);
    } else {
        block.memory = std::calloc(bytes, 1);
    }
    return block;
}

void give(const Block& block)
{
    if (!block.memory)
        return;
    switch (block.origin) {
    case Origin::Heap: std::free(block.memory); break;
    case Origin::Mapping: ::munmap(block.memory, block.bytes); break;
    case Origin::SharedHugePage: sharedHugePages().give(block.memory, block.bytes); break;
    }
}

} // namespace gfx::surface_memory
