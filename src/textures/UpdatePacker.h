#pragma once
// One of the two allocators of SWP space during a texture update, as the texture database
// drives it. BeginPidUpdate decides where each allocator starts and how many pages it may hold,
// re-creates the pages that the previous update's packer marker record names and has the levels
// already stored in them marked; EndPidUpdate reads back the page count, the first page and the
// next page offset. Finding room and storing texture levels belong to the page allocator.
//
// The database gets its allocators from an UpdatePackerFactory, so that it does not depend on
// how the page allocator is built; the program's factory wraps the page allocator (PagePacker).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "textures/TexturePacker.h"

namespace pondrel {

// Where an allocator starts.
struct PackerStart {
    std::uint32_t nextPage = 0;  // SWP offset of the first page it will create
    // The most pages it may hold; none means no limit. Zero means that it has no room at all:
    // it must refuse every page, and so every allocation.
    std::optional<std::uint32_t> pageLimit;

    friend bool operator==(const PackerStart&, const PackerStart&) = default;
};

struct StoredLevel {
    std::uint32_t offset = 0;
    std::uint32_t rowBytes = 0;
    std::uint32_t rows = 0;
    std::uint32_t bitsPerPixel = 0;
};

class UpdatePacker : public TexturePacker {
public:
    // Adds a page (its left region, then its right one) at nextPageOffset. False when the page
    // limit refuses it, or when the page would end past the 32-bit offsets of the SWP.
    virtual bool addPage() = 0;
    // Regions held, page after page, left then right: regions 2k and 2k + 1 form page k.
    virtual std::size_t regionCount() const = 0;
    virtual std::uint32_t regionBase(std::size_t index) const = 0;  // SWP offset of its top-left byte
    // Marks as used, in every region held, the cells that a level already in the SWP covers
    // (`rowBytes` bytes per row, `rows` rows of pitch 512 from `offset`).
    virtual void markStoredLevel(std::uint32_t offset, std::uint32_t rowBytes, std::uint32_t rows,
                                 std::uint32_t bitsPerPixel) = 0;
    // Levels already in the SWP that every page added from now on must keep clear of: a page
    // that one of them overlaps starts with its cells marked. (An index whose used primary
    // space understates where its levels lie would otherwise get new levels over old pixels.)
    virtual void keepClearOf(std::vector<StoredLevel> levels) = 0;
};

// Makes an allocator for an update; `chain` is the database's mip-chain exclusion state, which
// lives as long as the database.
using UpdatePackerFactory = std::function<std::unique_ptr<UpdatePacker>(const PackerStart& start, MipChainExclusion& chain)>;

}  // namespace pondrel
