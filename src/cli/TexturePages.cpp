/*
 * Paints a level's texture memory as a grid of page tiles and saves it as a PNG. drawTexturePages
 * finds how far the SWP data and the records reach, sizes the canvas from that, fills the tiles
 * with the free-space colours and then draws the entries over them in database order, so where two
 * overlap the later one shows. Canvas turns SWP byte offsets into image positions and drops those
 * on pages left out, which lets drawLevel walk a texture without minding page borders.
 */
#include "cli/TexturePages.h"

#include <QColor>
#include <QImage>

#include <algorithm>

#include "platform/ByteIO.h"
#include "textures/TextureDecoding.h"

namespace pondrel {
namespace {

constexpr int kTileWidth = 512;
constexpr int kTileHeight = 256;
constexpr int kColumns = 4;
constexpr int kGap = 4;  // between tiles

const QRgb kBackground = qRgb(16, 16, 16);
const QRgb kFreePrimary = qRgb(52, 52, 60);  // free space inside the primary texture space
const QRgb kFreeAbove = qRgb(30, 40, 72);    // free space above it
const QRgb kOutline = qRgb(255, 210, 0);

struct Canvas {
    QImage image;
    std::size_t pages;

    // Image position of SWP byte `offset`; false when it lies on a page not drawn.
    bool at(std::uint64_t offset, int& x, int& y) const
    {
        const std::uint64_t page = offset / 0x20000;
        if (page >= pages)
            return false;
        const std::uint64_t inPage = offset % 0x20000;
        // Byte 656390 is byte 1030 of page 5: tile column 1 and tile row 1, then byte 6 of the
        // page's row 2, so x = 516 + 6 = 522 and y = 260 + 2 = 262.
        x = static_cast<int>(page % kColumns) * (kTileWidth + kGap) + static_cast<int>(inPage % 512);
        y = static_cast<int>(page / kColumns) * (kTileHeight + kGap) + static_cast<int>(inPage / 512);
        return true;
    }
    void set(std::uint64_t offset, QRgb colour)
    {
        int x = 0, y = 0;
        if (at(offset, x, y))
            image.setPixel(x, y, colour);
    }
};

QRgb paletteColour(const TextureDatabase& db, std::uint32_t paletteIndex, std::uint32_t index)
{
    const Texel texel = paletteTexel(db, paletteIndex, index);
    return qRgb(texel.red, texel.green, texel.blue);
}

// ARGB 4:4:4:4 over a checkerboard, so that transparency shows.
QRgb argb4444(std::uint16_t pixel, int x, int y)
{
    const Texel texel = argb4444Texel(pixel);
    const int checker = ((x / 8 + y / 8) % 2) != 0 ? 200 : 120;
    // Alpha 255 gives c itself and alpha 0 the checker square; c = 255 at alpha 136 on a dark
    // square gives (34680 + 14280) / 255 = 192.
    auto mix = [&](int c) { return (c * texel.alpha + checker * (255 - texel.alpha)) / 255; };
    return qRgb(mix(texel.red), mix(texel.green), mix(texel.blue));
}

void drawLevel(Canvas& canvas, const TextureDatabase& db, const TextureEntry& e, std::span<const std::uint8_t> swp)
{
    const std::uint64_t rowBytes = std::uint64_t{e.width} * e.bitsPerPixel / 8;
    const std::uint64_t pitch = e.pitch != 0 ? e.pitch : 512;
    // Rows and width are cut to the size of one page, which bounds the work a record with absurd
    // sizes can cause.
    const std::uint64_t rows = std::min<std::uint64_t>(e.height, 256);
    const std::uint64_t width = std::min<std::uint64_t>(rowBytes, 512);
    for (std::uint64_t r = 0; r < rows; ++r) {
        const std::uint64_t rowStart = std::uint64_t{e.swpOffset} + r * pitch;
        for (std::uint64_t b = 0; b < width; ++b) {
            const std::uint64_t offset = rowStart + b;
            // Offsets only grow along a row, so the rest of it is past the end too.
            if (offset >= swp.size())
                break;
            int x = 0, y = 0;
            if (!canvas.at(offset, x, y))
                continue;
            QRgb colour;
            if (e.bitsPerPixel == 16) {
                ByteReader word(swp);
                // Both bytes of a 16-bit texel read the same word, so it shows two image pixels
                // wide. The half is told by b, not by the offset, because it counts from the row's
                // own start.
                word.seek(offset - (b % 2));
                const std::uint16_t pixel = word.u16();  // 0 for half a word at the end
                // The palette index is the word's top six bits, 0 to 63: 0x8400 gives 33.
                colour = e.paletted16 != 0 ? paletteColour(db, e.paletteIndex, pixel >> 10) : argb4444(pixel, x, y);
            } else {
                colour = paletteColour(db, e.paletteIndex, swp[offset]);
            }
            canvas.image.setPixel(x, y, colour);
        }
    }
    // The outline: first and last row, first and last byte of every row.
    for (std::uint64_t r = 0; r < rows; ++r) {
        const std::uint64_t rowStart = std::uint64_t{e.swpOffset} + r * pitch;
        if (r == 0 || r + 1 == rows) {
            for (std::uint64_t b = 0; b < width; ++b)
                canvas.set(rowStart + b, kOutline);
        } else if (width > 0) {
            // A width of zero is kept out because width - 1 would wrap round.
            canvas.set(rowStart, kOutline);
            canvas.set(rowStart + width - 1, kOutline);
        }
    }
}

}  // namespace

Result<> drawTexturePages(const TextureDatabase& db, std::span<const std::uint8_t> swp, const std::string& pngPath,
                          PagesPictureInfo& info)
{
    std::uint64_t end = swp.size();
    for (const TextureEntry& e : db.entries) {
        if (e.height > 0)
            end = std::max<std::uint64_t>(end, std::uint64_t{e.swpOffset} + std::uint64_t{e.height - 1} * e.pitch +
                                                   std::uint64_t{e.width} * e.bitsPerPixel / 8);
    }
    // Rounds up to whole pages: an end of 0x20001 gives two. At least one is drawn below, so the
    // image is never empty.
    info.pagesInSwp = static_cast<std::size_t>((end + 0x1FFFF) / 0x20000);
    info.pages = std::max<std::size_t>(1, std::min(info.pagesInSwp, kMaxPagesDrawn));

    const int rows = static_cast<int>((info.pages + kColumns - 1) / kColumns);
    const int columns = static_cast<int>(std::min<std::size_t>(info.pages, kColumns));
    // Five pages make two rows of four columns: 4 * 516 - 4 = 2060 by 2 * 260 - 4 = 516 pixels.
    Canvas canvas{QImage(columns * (kTileWidth + kGap) - kGap, rows * (kTileHeight + kGap) - kGap, QImage::Format_RGB32),
                  info.pages};
    if (canvas.image.isNull())
        return Error("the picture is too large to make");
    canvas.image.fill(kBackground);
    for (std::size_t page = 0; page < info.pages; ++page) {
        // The page's first byte decides the colour of the whole tile.
        const QRgb free = std::uint64_t{page} * 0x20000 < db.availablePrimary ? kFreePrimary : kFreeAbove;
        int x = 0, y = 0;
        canvas.at(std::uint64_t{page} * 0x20000, x, y);
        for (int dy = 0; dy < kTileHeight; ++dy)
            for (int dx = 0; dx < kTileWidth; ++dx)
                canvas.image.setPixel(x + dx, y + dy, free);
    }
    for (const TextureEntry& e : db.entries) {
        if (e.bitsPerPixel != 8 && e.bitsPerPixel != 16)
            continue;  // the packer marker and anything else that holds no pixels
        drawLevel(canvas, db, e, swp);
        ++info.levels;
    }
    if (!canvas.image.save(QString::fromStdString(pngPath), "PNG"))
        return Error("cannot write " + pngPath, 0, pngPath);
    return {};
}

}  // namespace pondrel
