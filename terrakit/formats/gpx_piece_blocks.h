#pragma once
// The mapped pages of a document read in pieces on several threads are handed back in blocks of
// several pieces, each by the thread that finishes its last piece: handing pages back stops every
// thread of the process for a moment, so once a piece would be too often.
#include <atomic>
#include <cstddef>
#include <deque>
#include <vector>

#include "terrakit/formats/xml_scanner.h"

namespace terrakit {

class GpxPieceBlocks {
public:
    static constexpr size_t kBlockBytes = 8u << 20;

    template <typename Piece>
    explicit GpxPieceBlocks(const std::vector<Piece>& pieces)
    {
        for (const Piece& piece : pieces) {
            if (blocks_.empty() || piece.start - blocks_.back().from >= kBlockBytes)
                blocks_.emplace_back().from = piece.start;
            blocks_.back().to = piece.end;
            ++blocks_.back().left;
            blockOf_.push_back(blocks_.size() - 1);
        }
    }

    void pieceDone(const XmlScanner& document, size_t piece)
    {
        Block& block = blocks_[blockOf_[piece]];
        if (block.left.fetch_sub(1) == 1)
            document.handBack(block.from, block.to);
    }

private:
    struct Block {
        size_t from = 0, to = 0;
        std::atomic<size_t> left{0};
    };
    std::deque<Block> blocks_;
    std::vector<size_t> blockOf_;
};

} // namespace terrakit
