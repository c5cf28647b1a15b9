#pragma once
// The page allocator behind both packers of an update: pages are added at nextPage, two regions
// each; a request is placed first-fit in the regions held (lower region first, then lower row
// of blocks, then lower column), else in a new page.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "textures/UpdatePacker.h"

namespace pondrel {

class PagePacker final : public UpdatePacker {
public:
    // `pageLimit`: the most pages it may hold (none: no limit; 0: no room at all). `chain` is the
    // update's mip-chain state (may be null).
    PagePacker(std::uint32_t nextPage, std::optional<std::uint32_t> pageLimit, MipChainExclusion* chain)
        : nextPage_(nextPage), pageLimit_(pageLimit), chain_(chain)
    {
    }

    std::uint32_t nextPageOffset() const override { return nextPage_; }
    bool allocate(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t kind, std::uint32_t& offset,
                  std::uint32_t& pitch) override;
    bool addPage() override { return addPageAt().has_value(); }
    std::size_t regionCount() const override { return regions_.size(); }
    std::uint32_t regionBase(std::size_t index) const override { return regions_.at(index).base; }
    void markStoredLevel(std::uint32_t offset, std::uint32_t rowBytes, std::uint32_t rows,
                         std::uint32_t bitsPerPixel) override;

    void keepClearOf(std::vector<StoredLevel> levels) override;

    const std::vector<PackerRegion>& regions() const { return regions_; }

private:
    // Adds a page; the index of its left region, or nothing when the limit refuses it or the page
    // would end past the 32-bit offsets of the SWP.
    std::optional<std::size_t> addPageAt();
    bool searchRegion(std::size_t index, std::uint32_t w, std::uint32_t h, std::uint32_t& x, std::uint32_t& y) const;
    // Marks the block's cells that lie inside the grid; returns how many do.
    static int markLevelCells(PackerRegion& region, std::int64_t d, std::uint32_t rowBytes, std::uint32_t rows);
    static int markBlock(PackerRegion& region, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
    void markPart(std::uint32_t offset, std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t bitsPerPixel,
                  std::size_t firstRegion = 0);
    bool pageAccepts(std::size_t region, std::uint32_t kind) const;
    bool allocateWholePage(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t kind, std::uint32_t& offset);

    std::vector<PackerRegion> regions_;
    std::vector<StoredLevel> stored_;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> storedByPage_;  // aligned page -> levels
    std::uint32_t nextPage_;
    std::optional<std::uint32_t> pageLimit_;
    MipChainExclusion* chain_;
};

// The allocators of the program's texture updates.
std::unique_ptr<UpdatePacker> makePagePacker(const PackerStart& start, MipChainExclusion& chain);

}  // namespace pondrel
