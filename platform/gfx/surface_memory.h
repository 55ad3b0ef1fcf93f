#pragma once
// Where a surface's pixels live: small surfaces on the heap, those of a quarter of a huge page to
// half of one side by side in huge pages kept for them, larger ones in mappings of their own.
#include <cstddef>
#include <cstdint>

namespace gfx::surface_memory {

// How a block goes back.
enum class Origin : uint8_t { Heap, Mapping, SharedHugePage };

struct Block {
    void* memory = nullptr; // null: none could be had
    size_t bytes = 0;       // what a mapping unmaps, or a shared piece's size
    Origin origin = Origin::Heap;
};

// Zero memory for bytes.
Block take(size_t bytes);
// Gives a block taken back; a null one is left alone.
void give(const Block& block);

} // namespace gfx::surface_memory
