#include "textures/PagePacker.h"

#include <algorithm>

namespace pondrel {
namespace {

std::uint32_t cellsFor(std::uint32_t units) { return (units + 7) >> kCellShift; }

}  // namespace

std::unique_ptr<UpdatePacker> makePagePacker(const PackerStart& start, MipChainExclusion& chain)
{
    return std::make_unique<PagePacker>(start.nextPage, start.pageLimit, &chain);
}

std::optional<std::size_t> PagePacker::addPageAt()
{
    const std::size_t pages = regions_.size() / 2;
    if (pageLimit_ && pages + 1 > *pageLimit_)
        return std::nullopt;
    if (std::uint64_t{nextPage_} + kSwpPageSize > 0xFFFFFFFFull)
        return std::nullopt;
    PackerRegion left, right;
    left.base = nextPage_;
    right.base = nextPage_ + kRegionBytes;
    regions_.push_back(left);
    regions_.push_back(right);
    nextPage_ += kSwpPageSize;
    const std::size_t index = regions_.size() - 2;
    // Only the stored levels near the new page are looked at: they are kept by aligned page.
    const std::uint32_t aligned = left.base / kSwpPageSize;
    // A page that is not aligned (a hostile marker can start one anywhere) spans two buckets.
    for (std::uint32_t bucket : {aligned, aligned + 1}) {
        const auto near = storedByPage_.find(bucket);
        if (near == storedByPage_.end())
            continue;
        for (std::size_t n : near->second) {
            const StoredLevel& level = stored_[n];
            const std::uint32_t rowBytes = std::min(level.rowBytes, kSwpPitch);
            for (std::uint32_t done = 0; done < rowBytes && std::uint64_t{level.offset} + done <= 0xFFFFFFFFull;
                 done += kRegionBytes)
                markPart(level.offset + done, std::min(kRegionBytes, rowBytes - done), level.rows, level.bitsPerPixel,
                         index);
        }
    }
    return index;
}

int PagePacker::markBlock(PackerRegion& region, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    int inside = 0;
    for (std::int64_t row = std::max<std::int64_t>(y, 0); row < std::min<std::int64_t>(y + h, kGridSize); ++row) {
        for (std::int64_t col = std::max<std::int64_t>(x, 0); col < std::min<std::int64_t>(x + w, kGridSize); ++col) {
            std::uint8_t& cell = region.occupied[static_cast<std::size_t>(row * kGridSize + col)];
            if (cell == 0) {
                cell = 1;
                --region.freeCells;
            }
            ++inside;
        }
    }
    return inside;
}

// First fit on a grid of the block's own size: rows top to bottom, then left to right.
bool PagePacker::searchRegion(std::size_t index, std::uint32_t w, std::uint32_t h, std::uint32_t& x,
                              std::uint32_t& y) const
{
    const PackerRegion& region = regions_[index];
    // A region with fewer free cells than the block cannot hold it; skipping it keeps the scan
    // linear in the number of pages that still have room.
    if (w > kGridSize || h > kGridSize || region.freeCells < w * h)
        return false;
    for (std::uint32_t cy = 0; cy + h <= kGridSize; cy += h) {
        for (std::uint32_t cx = 0; cx + w <= kGridSize; cx += w) {
            bool free = true;
            for (std::uint32_t row = cy; row < cy + h && free; ++row) {
                const std::uint8_t* cells = region.occupied.data() + row * kGridSize + cx;
                free = std::all_of(cells, cells + w, [](std::uint8_t c) { return c == 0; });
            }
            if (free) {
                x = cx;
                y = cy;
                return true;
            }
        }
    }
    return false;
}

bool PagePacker::pageAccepts(std::size_t region, std::uint32_t kind) const
{
    const std::size_t left = region & ~std::size_t{1};
    for (std::size_t i : {left, left + 1}) {
        if (regions_[i].kind != 0 && regions_[i].kind != kind)
            return false;
    }
    return true;
}

// Rows wider than a region (a 16-bit level of more than 128 pixels) get a page of their own,
// both halves marked, so that they can never be written over other pixels.
bool PagePacker::allocateWholePage(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t kind,
                                   std::uint32_t& offset)
{
    if (rowBytes > kSwpPitch || rows > kRegionRows)
        return false;
    const std::uint32_t h = cellsFor(rows);
    // As for any new page, one that a stored level already uses is passed over.
    for (std::size_t tries = 0; tries <= stored_.size(); ++tries) {
        const std::optional<std::size_t> left = addPageAt();
        if (!left)
            return false;
        if (regions_[*left].freeCells != kGridSize * kGridSize ||
            regions_[*left + 1].freeCells != kGridSize * kGridSize)
            continue;
        for (std::size_t i : {*left + 1, *left}) {
            regions_[i].kind = kind;
            markBlock(regions_[i], 0, 0, kGridSize, h);
        }
        offset = regions_[*left].base;
        return true;
    }
    return false;
}

bool PagePacker::allocate(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t kind, std::uint32_t& offset,
                          std::uint32_t& pitch)
{
    pitch = kSwpPitch;
    if (rowBytes > kRegionBytes)
        return allocateWholePage(rowBytes, rows, kind, offset);
    const std::uint32_t w = cellsFor(rowBytes);
    const std::uint32_t h = cellsFor(rows);
    if (w == 0 || h == 0 || w > kGridSize || h > kGridSize)
        return false;
    const bool chainActive = chain_ != nullptr && chain_->chainActive;

    auto take = [&](std::size_t index, std::uint32_t x, std::uint32_t y) {
        PackerRegion& region = regions_[index];
        markBlock(region, x, y, w, h);
        region.kind = kind;
        if (chainActive && !chain_->chainPage)
            chain_->chainPage = index & ~std::size_t{1};
        offset = region.base + (y << kCellShift) * kSwpPitch + (x << kCellShift);
        return true;
    };

    for (std::size_t i = 0; i < regions_.size(); ++i) {
        if (!pageAccepts(i, kind))
            continue;
        if (chainActive && chain_->chainPage == (i & ~std::size_t{1}))
            continue;
        std::uint32_t x = 0, y = 0;
        if (searchRegion(i, w, h, x, y))
            return take(i, x, y);
    }
    // A new page is empty, unless a level already in the SWP lies in it: then the next one is
    // tried. Each page passed over holds a stored level, so the tries are bounded.
    for (std::size_t tries = 0; tries <= stored_.size(); ++tries) {
        const std::optional<std::size_t> left = addPageAt();
        if (!left)
            return false;
        if (!pageAccepts(*left, kind))
            continue;
        if (chainActive && !chain_->chainPage)
            chain_->chainPage = *left;
        regions_[*left].kind = kind;
        std::uint32_t x = 0, y = 0;
        if (searchRegion(*left, w, h, x, y))
            return take(*left, x, y);
        if (stored_.empty())
            return false;
    }
    return false;
}

void PagePacker::keepClearOf(std::vector<StoredLevel> levels)
{
    stored_ = std::move(levels);
    storedByPage_.clear();
    for (std::size_t n = 0; n < stored_.size(); ++n) {
        const StoredLevel& level = stored_[n];
        if (level.rows == 0 || level.rowBytes == 0)
            continue;
        const std::uint64_t end = std::uint64_t{level.offset} +
                                  std::uint64_t{std::min(level.rows, kRegionRows) - 1} * kSwpPitch +
                                  std::min(level.rowBytes, kSwpPitch);
        for (std::uint64_t page = level.offset / kSwpPageSize; page <= (end - 1) / kSwpPageSize; ++page)
            storedByPage_[static_cast<std::uint32_t>(page)].push_back(n);
    }
}

// Rows wider than a region are marked as levels side by side, 256 bytes at a time (a row of 512
// bytes as two of 256). Rows wider than a page are nothing a writer makes; only a page's width
// of them counts.
void PagePacker::markStoredLevel(std::uint32_t offset, std::uint32_t rowBytes, std::uint32_t rows,
                                 std::uint32_t bitsPerPixel)
{
    rowBytes = std::min(rowBytes, kSwpPitch);
    for (std::uint32_t done = 0; done < rowBytes; done += kRegionBytes) {
        if (std::uint64_t{offset} + done > 0xFFFFFFFFull)
            return;
        markPart(offset + done, std::min(kRegionBytes, rowBytes - done), rows, bitsPerPixel);
    }
}

// Marks every cell of `region` that holds a byte of a level whose first byte lies `d` bytes from
// the region's base (`d` may be negative: the level starts in the left half and runs into the
// right one). Each row of the level is a run of bytes at the pitch; a level whose offset is not
// on a cell boundary touches one more cell across and down than its size alone would say, and
// those cells are marked too, so that nothing is ever placed over its pixels. Returns the cells
// found inside the grid.
int PagePacker::markLevelCells(PackerRegion& region, std::int64_t d, std::uint32_t rowBytes, std::uint32_t rows)
{
    const std::int64_t pitch = kSwpPitch;
    const std::int64_t firstRow = d >= 0 ? d / pitch : -((-d + pitch - 1) / pitch);
    const std::int64_t firstColumn = d - firstRow * pitch;  // 0 .. 511
    int inside = 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        // A row's bytes may run past the end of the pitch into the next row of the page.
        const std::int64_t row = firstRow + r;
        const std::int64_t end = firstColumn + rowBytes;
        const std::int64_t pieces[2][3] = {{row, firstColumn, std::min<std::int64_t>(end, pitch)},
                                           {row + 1, 0, end > pitch ? end - pitch : 0}};
        for (const auto& piece : pieces) {
            const std::int64_t from = std::max<std::int64_t>(piece[1], 0);
            const std::int64_t to = std::min<std::int64_t>(piece[2], kRegionBytes);
            if (to <= from || piece[0] < 0 || piece[0] >= kRegionRows)
                continue;
            inside += markBlock(region, from >> kCellShift, piece[0] >> kCellShift, ((to - 1) >> kCellShift) - (from >> kCellShift) + 1, 1);
        }
    }
    return inside;
}

// The regions a level can touch are found from its offset, since pages follow one another from
// the first region's base: a level of at most 256 rows meets at most three pages. Levels taller
// than a page are nothing a writer makes; only their first 256 rows count.
void PagePacker::markPart(std::uint32_t offset, std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t bitsPerPixel,
                          std::size_t firstRegion)
{
    rows = std::min(rows, kRegionRows);
    if (rows == 0 || rowBytes == 0 || regions_.empty())
        return;
    const std::int64_t o = offset;
    const std::int64_t last = o + static_cast<std::int64_t>(rows - 1) * kSwpPitch + rowBytes - 1;
    const std::int64_t base0 = regions_.front().base;
    const std::int64_t page = kSwpPageSize;
    const std::int64_t firstPage = std::max<std::int64_t>(
        static_cast<std::int64_t>(firstRegion / 2), (o - static_cast<std::int64_t>(kRegionBytes) - base0 - page) / page);
    const std::int64_t lastPage =
        std::min<std::int64_t>(static_cast<std::int64_t>(regions_.size() / 2) - 1, (last - base0) / page + 1);
    for (std::int64_t k = firstPage; k <= lastPage; ++k) {
        for (std::size_t i : {static_cast<std::size_t>(2 * k), static_cast<std::size_t>(2 * k + 1)}) {
            if (i < firstRegion)
                continue;
            PackerRegion& region = regions_[i];
            const std::int64_t b = region.base;
            if (!(o < b + std::int64_t{kRegionRows} * kSwpPitch && last >= b))
                continue;
            if (markLevelCells(region, o - b, rowBytes, rows) > 0)
                region.kind = bitsPerPixel;
        }
    }
}

}  // namespace pondrel
