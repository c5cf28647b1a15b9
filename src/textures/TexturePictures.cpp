/*
 * Turns texture sources and opacity maps into 8-bit bitmaps, either directly or in a child process
 * with limits on memory, time and output. The direct functions choose a decoder by the first bytes
 * and the name, bring the pixels to RGBA, then scale and quantise them or reduce them to grey. The
 * child variants write the same inputs into a byte buffer, which the job function in the child
 * reads back before calling the direct function and sending its result through the pipe. The
 * parent checks each answer before using it. Writer and reader of a message must name the same
 * fields in the same order, so a change to one needs the same change in the other.
 */
#include "textures/TexturePictures.h"

#include <algorithm>

#include "platform/ByteIO.h"
#include "platform/FileSystem.h"
#include "platform/PixelBudget.h"
#include "textures/BmpRle.h"
#include "textures/Quantiser.h"
#include "textures/TextureImage.h"

namespace pondrel {
namespace {

// Selects the decoder in pictureOf; preparePicture also treats RleBmp apart, because a small one
// keeps its own palette.
enum class Kind { PlainBmp, RleBmp, Picture };

// The limit for both alpha and opacity-map grey: 127 counts as transparent, 128 as opaque.
constexpr std::uint8_t kDark = 128;

// The directory is cut off first, so a dot in a folder name ("maps.v2/wall") is not taken for an
// extension. Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the
// whole name.
std::string extensionOf(const std::string& name)
{
    const std::string file = name.substr(name.find_last_of("\\/") + 1);
    const auto dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : toLowerAscii(file.substr(dot));
}

// A file that starts as a BMP is read by the BMP rules; so is one named ".bmp" whatever it holds,
// which is refused as it always was. Everything else is a picture for Qt's readers.
Kind kindOf(std::span<const std::uint8_t> bytes, const std::string& path)
{
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return isRleBmp(bytes) ? Kind::RleBmp : Kind::PlainBmp;
    return extensionOf(path) == ".bmp" ? Kind::PlainBmp : Kind::Picture;
}

// An 8-bit or 24-bit bitmap as a picture: colours through its palette (an index beyond it is
// black), opaque, top row first.
RgbaImage rgbaOfBmp(const BmpImage& bmp)
{
    RgbaImage image;
    image.width = bmp.width;
    image.height = bmp.height;
    image.rgba.resize(std::size_t{bmp.width} * bmp.height * 4);
    for (std::uint32_t y = 0; y < bmp.height; ++y) {
        for (std::uint32_t x = 0; x < bmp.width; ++x) {
            // Decoded bitmaps hold their bottom row first: with a height of 4, row 0 of the
            // picture comes from row 3 here.
            const std::size_t from = std::size_t{bmp.height - 1 - y} * bmp.width + x;
            std::uint8_t* to = &image.rgba[(std::size_t{y} * bmp.width + x) * 4];
            if (bmp.bitsPerPixel == 24) {
                // Pixels of a 24-bit bitmap take four bytes each once decoded; the first three are
                // copied in the order they stand.
                std::copy_n(&bmp.pixels[from * 4], 3, to);
            } else {
                const std::uint8_t index = bmp.pixels[from];
                // Palette entries carry red in bits 16-23, green in 8-15 and blue in 0-7, so
                // 0x00FF8000 becomes 255, 128, 0.
                const std::uint32_t c = index < bmp.paletteCount ? bmp.palette[index] : 0;
                to[0] = static_cast<std::uint8_t>(c >> 16);
                to[1] = static_cast<std::uint8_t>(c >> 8);
                to[2] = static_cast<std::uint8_t>(c);
            }
            to[3] = 255;
        }
    }
    return image;
}

// Any source as a picture, top row first.
std::optional<RgbaImage> pictureOf(std::span<const std::uint8_t> bytes, const std::string& path,
                                   std::string* problem = nullptr)
{
    switch (kindOf(bytes, path)) {
    case Kind::PlainBmp:
        if (std::optional<BmpImage> bmp = decodeBmp(bytes, true, nullptr, problem))
            return rgbaOfBmp(*bmp);
        return std::nullopt;
    case Kind::RleBmp:
        if (std::optional<BmpImage> bmp = decodeRleBmp(bytes, problem))
            return rgbaOfBmp(*bmp);
        return std::nullopt;
    case Kind::Picture: return decodeTextureImage(bytes, extensionOf(path), problem);
    }
    return std::nullopt;
}

// The grey level of an opacity map's pixel: the mean of its colours, its transparency dark.
std::uint8_t greyOf(const std::uint8_t* rgba)
{
    // Grey 200 with alpha 128 gives 200 * 128 / 255 = 100, which falls below kDark although the
    // colour alone would not. The largest product, 255 * 255, still comes back as 255 and fits the
    // byte.
    const unsigned mean = (unsigned{rgba[0]} + rgba[1] + rgba[2]) / 3;
    return static_cast<std::uint8_t>(mean * rgba[3] / 255);
}

// The picture scaled to fit the game, its transparency from its alpha and its opacity map, made
// 8-bit. Nothing when the quantiser fails.
std::optional<PreparedPicture> convert(RgbaImage picture, const OpacityPicture& opacity)
{
    const auto [width, height] = fittedTextureSize(picture.width, picture.height);
    PreparedPicture prepared;
    // The size before scaling is what gets reported; the size after it is in `prepared.image`.
    prepared.width = picture.width;
    prepared.height = picture.height;
    RgbaImage texture = scaledImage(picture, width, height);
    // Frees the full-size pixels before the opacity map is decoded, so that the two large pictures
    // are not in memory together.
    picture = RgbaImage{};
    // A named opacity map makes entry 0 the transparent colour, readable or not, as it does for
    // the textures from bitmaps.
    bool transparent = opacity.named;
    if (opacity.bytes != nullptr) {
        if (const std::optional<RgbaImage> map = pictureOf(*opacity.bytes, opacity.path)) {
            // Scaling the map to the texture's final size lets one index address the same pixel in
            // both, whatever size the map had.
            const RgbaImage fitted = scaledImage(*map, width, height);
            // The map can only take opacity away: where it is light, the texture's own alpha stays
            // as it was.
            for (std::size_t i = 0; i + 3 < texture.rgba.size(); i += 4)
                if (greyOf(&fitted.rgba[i]) < kDark)
                    texture.rgba[i + 3] = 0;
        }
    }
    // Without a named map, a single pixel with alpha below 128 is enough to reserve the
    // transparent entry; the search stops at the first one found.
    for (std::size_t i = 3; i < texture.rgba.size() && !transparent; i += 4)
        transparent = texture.rgba[i] < kDark;
    prepared.image = quantiseTexture(texture, transparent);
    prepared.transparent = transparent;
    if (prepared.image.pixels.empty())
        return std::nullopt;
    return prepared;
}

// ---- what crosses the pipe ----

// The child's arguments: the job's kind, then its parts.
enum Job : std::uint8_t { Prepare = 1, GreyMap = 2 };

// The length goes first, with 0xFFFFFFFF standing for no bytes at all, so that an empty file
// (length 0) and an absent one stay distinct.
void putBytes(ByteWriter& out, const PictureBytes& bytes)
{
    out.u32(bytes == nullptr ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes->size()));
    if (bytes != nullptr)
        out.raw(*bytes);
}

// Bytes that the arguments hold, or an empty span with `present` false.
std::span<const std::uint8_t> getBytes(ByteReader& in, bool& present)
{
    const std::uint32_t size = in.u32();
    present = size != 0xFFFFFFFFu;
    return present ? in.take(size) : std::span<const std::uint8_t>();
}

// No pixel count is sent: getImage takes width x height bytes, which holds for 8-bit images.
void putImage(ByteWriter& out, const BmpImage& image)
{
    out.u32(image.width);
    out.u32(image.height);
    out.u16(image.bitsPerPixel);
    out.u32(static_cast<std::uint32_t>(image.palette.size()));
    for (const std::uint32_t colour : image.palette)
        out.u32(colour);
    out.raw(image.pixels);
}

// An 8-bit image of at most `maxPixels` pixels, or nothing. When it has a palette, every index
// but 0 names an entry of it.
std::optional<BmpImage> getImage(ByteReader& in, std::uint64_t maxPixels)
{
    BmpImage image;
    image.width = in.u32();
    image.height = in.u32();
    image.bitsPerPixel = in.u16();
    const std::uint32_t colours = in.u32();
    // The header is checked before anything is allocated from it. The product is taken in 64 bits,
    // since 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    if (in.overrun() || image.bitsPerPixel != 8 || image.width == 0 || image.height == 0 ||
        std::uint64_t{image.width} * image.height > maxPixels || colours > 256 || !in.fits(colours, 4))
        return std::nullopt;
    image.paletteCount = colours;
    image.palette.resize(colours);
    for (std::uint32_t& colour : image.palette)
        colour = in.u32();
    const std::span<const std::uint8_t> pixels = in.take(std::size_t{image.width} * image.height);
    if (in.overrun())
        return std::nullopt;
    image.pixels.assign(pixels.begin(), pixels.end());
    // An image without a palette, such as a grey map made without one, has no entries to check its
    // indices against.
    if (colours > 0)
        for (const std::uint8_t index : image.pixels)
            if (index != 0 && index >= colours)
                return std::nullopt;
    return image;
}

// Answers with a 0 byte and the reason, cut to 300 bytes. The return value tells whether the
// answer was sent, so a refused picture still counts as a job done.
bool sendRefusal(ChildPipe& pipe, const std::string& problem)
{
    ByteWriter out;
    out.u8(0);
    out.cstring(problem.substr(0, 300));
    return pipe.send(out.bytes());
}

// Reads the fields in the order preparePictureInChild writes them, after pictureJob has taken the
// job byte. Truncated arguments or a missing source end the job without an answer; a missing
// opacity map is allowed.
bool prepareJob(ByteReader& in, ChildPipe& pipe)
{
    const std::string path = in.cstring();
    OpacityPicture opacity;
    opacity.named = in.u8() != 0;
    opacity.path = in.cstring();
    bool present = false;
    const std::span<const std::uint8_t> bytes = getBytes(in, present);
    bool mapPresent = false;
    const std::span<const std::uint8_t> map = getBytes(in, mapPresent);
    if (in.overrun() || !present)
        return false;
    if (mapPresent)
        opacity.bytes = std::make_shared<const std::vector<std::uint8_t>>(map.begin(), map.end());
    std::string problem;
    const std::optional<PreparedPicture> prepared = preparePicture(bytes, path, opacity, &problem);
    if (!prepared)
        return sendRefusal(pipe, problem);
    ByteWriter out;
    out.u8(1);
    out.u32(prepared->width);
    out.u32(prepared->height);
    out.u8(prepared->converted ? 1 : 0);
    out.u8(prepared->transparent ? 1 : 0);
    putImage(out, prepared->image);
    return pipe.send(out.bytes());
}

// Counterpart of greyMapInChild. The refusal carries no text because that caller gives back
// nothing but the absence of a map.
bool greyMapJob(ByteReader& in, ChildPipe& pipe)
{
    const std::string path = in.cstring();
    const bool withPalette = in.u8() != 0;
    bool present = false;
    const std::span<const std::uint8_t> bytes = getBytes(in, present);
    if (in.overrun() || !present)
        return false;
    const std::optional<BmpImage> grey = greyMapOf(bytes, path, withPalette);
    if (!grey)
        return sendRefusal(pipe, "");
    ByteWriter out;
    // 1024 bytes hold a full palette of 256 entries of 4 bytes; 32 more than cover the success
    // byte and the 14 bytes of image header.
    out.reserve(32 + 1024 + grey->pixels.size());
    out.u8(1);
    putImage(out, *grey);
    return pipe.send(out.bytes());
}

// Entry point in the child for both jobs; the first argument byte selects one, and an unknown
// value fails.
bool pictureJob(std::span<const std::uint8_t> arguments, ChildPipe& pipe)
{
    ByteReader in(arguments);
    switch (in.u8()) {
    case Prepare: return prepareJob(in, pipe);
    case GreyMap: return greyMapJob(in, pipe);
    default: return false;
    }
}

// The answer of a child that finished: past its first byte when it succeeded, else the refusal's
// words in `problem`.
std::optional<ByteReader> answerOf(const ChildResult& result, const ChildLimits& limits, std::string& problem)
{
    if (result.end != ChildEnd::Finished) {
        problem = describeChildEnd(result, limits, "its reader could not read it");
        return std::nullopt;
    }
    ByteReader in(result.output);
    // The first byte is 1 for success and 0 for a refusal. An empty answer shows as an overrun and
    // is reported as malformed, not as a refusal with an empty reason.
    if (in.u8() == 1)
        return in;
    problem = in.overrun() ? "its reader sent malformed data" : in.cstring();
    return std::nullopt;
}

}  // namespace

bool isPlainBmpSource(std::span<const std::uint8_t> bytes, const std::string& path)
{
    return kindOf(bytes, path) == Kind::PlainBmp;
}

ChildLimits pictureReaderLimits()
{
    ChildLimits limits;
    // The budget's picture (64 MiB), Qt's copy of it and the scaling's take a few hundred MiB.
    limits.extraMemoryBytes = std::uint64_t{1} << 30;
    // The wall clock allows three times the processor time, so that waiting for the disk or a busy
    // machine does not by itself use up the limit.
    limits.cpuSeconds = 20;
    limits.wallClock = std::chrono::milliseconds{60'000};
    // A texture (64 KiB and a palette), or an opacity map of the budget's pixels.
    limits.maxOutputBytes = kMaxPicturePixels + (std::size_t{1} << 16);
    // Qt's image readers load their plugins (the JPEG reader) when they first need them.
    limits.files = ChildFiles::ReadOnly;
    return limits;
}

// Works in whichever process calls it. A small compressed BMP is returned with its own palette and
// indices, marked as not converted and with `opacity` left unread; all other sources go through
// convert, which applies the opacity map and quantises.
std::optional<PreparedPicture> preparePicture(std::span<const std::uint8_t> bytes, const std::string& path,
                                              const OpacityPicture& opacity, std::string* problem)
{
    if (kindOf(bytes, path) == Kind::RleBmp) {
        std::optional<BmpImage> bmp = decodeRleBmp(bytes, problem);
        if (!bmp)
            return std::nullopt;
        // A compressed BMP that fits is the paletted texture its uncompressed twin would be.
        if (bmp->width <= kMaxTextureSide && bmp->height <= kMaxTextureSide) {
            PreparedPicture prepared;
            prepared.width = bmp->width;
            prepared.height = bmp->height;
            prepared.image = std::move(*bmp);
            prepared.converted = false;
            return prepared;
        }
        return convert(rgbaOfBmp(*bmp), opacity);
    }
    std::optional<RgbaImage> picture = pictureOf(bytes, path, problem);
    if (!picture)
        return std::nullopt;
    std::optional<PreparedPicture> prepared = convert(std::move(*picture), opacity);
    // A decoder has already written its own reason by now if it failed; convert reports none, so
    // the words are supplied here.
    if (!prepared && problem != nullptr)
        *problem = "it could not be made an 8-bit texture";
    return prepared;
}

// Keeps the map at its own size, unlike convert, which scales it to the texture. The palette is
// optional, but the pixel values are the grey levels either way.
std::optional<BmpImage> greyMapOf(std::span<const std::uint8_t> bytes, const std::string& path, bool withPalette)
{
    const std::optional<RgbaImage> picture = pictureOf(bytes, path);
    if (!picture)
        return std::nullopt;
    BmpImage grey;
    grey.width = picture->width;
    grey.height = picture->height;
    grey.bitsPerPixel = 8;
    if (withPalette) {
        grey.paletteCount = 256;
        // Each entry repeats its index in all three colours (128 gives 0x808080), so a pixel's
        // index and its grey level are the same number.
        for (std::uint32_t level = 0; level < 256; ++level)
            grey.palette.push_back(level | level << 8 | level << 16);
    }
    grey.pixels.resize(std::size_t{grey.width} * grey.height);
    // Turns the picture upside down again, since a BmpImage keeps its bottom row first: with a
    // height of 4, row 0 is written to row 3.
    for (std::uint32_t y = 0; y < grey.height; ++y)
        for (std::uint32_t x = 0; x < grey.width; ++x)
            grey.pixels[std::size_t{grey.height - 1 - y} * grey.width + x] =
                greyOf(&picture->rgba[(std::size_t{y} * grey.width + x) * 4]);
    return grey;
}

// Packs the inputs, runs pictureJob under `limits` and rebuilds the PreparedPicture from the
// answer. A null source is refused before any child is started; a child that ends early, a refusal
// and a malformed answer all come back as an Error with the reason.
Result<PreparedPicture> preparePictureInChild(const PictureBytes& bytes, const std::string& path,
                                              const OpacityPicture& opacity, const ChildLimits& limits)
{
    if (bytes == nullptr)
        return Error("it could not be read");
    ByteWriter arguments;
    arguments.reserve(bytes->size() + (opacity.bytes != nullptr ? opacity.bytes->size() : 0) + path.size() +
                      opacity.path.size() + 16);
    arguments.u8(Prepare);
    arguments.cstring(path);
    arguments.u8(opacity.named ? 1 : 0);
    arguments.cstring(opacity.path);
    putBytes(arguments, bytes);
    putBytes(arguments, opacity.bytes);
    const ChildResult result = runJobInChild(pictureJob, arguments.bytes(), limits);
    // The buffer holds a copy of the whole source, of no use once the child has ended. Swapping
    // with an empty vector releases the memory, which clear() would keep reserved.
    std::vector<std::uint8_t>().swap(arguments.bytes());
    std::string problem;
    std::optional<ByteReader> in = answerOf(result, limits, problem);
    if (!in)
        return Error(problem);
    PreparedPicture prepared;
    prepared.width = in->u32();
    prepared.height = in->u32();
    prepared.converted = in->u8() != 0;
    prepared.transparent = in->u8() != 0;
    // The limit here is on the product, 65536 pixels, which 65536 x 1 would also meet; the sides
    // are therefore checked one by one below.
    std::optional<BmpImage> image = getImage(*in, std::uint64_t{kMaxTextureSide} * kMaxTextureSide);
    // Bytes left over mean that the two ends disagree on the layout, so they are refused too. A
    // converted picture must bring a palette, because its indices mean nothing without one.
    if (!image || in->remaining() != 0 || image->width > kMaxTextureSide || image->height > kMaxTextureSide ||
        !checkPixelBudget(prepared.width, prepared.height) || (prepared.converted && image->paletteCount == 0))
        return Error("its reader sent malformed data");
    prepared.image = std::move(*image);
    return prepared;
}

// Like preparePictureInChild, but the reason for a failure is dropped: callers learn no more than
// that there is no usable map.
std::optional<BmpImage> greyMapInChild(const PictureBytes& bytes, const std::string& path, bool withPalette,
                                       const ChildLimits& limits)
{
    if (bytes == nullptr)
        return std::nullopt;
    ByteWriter arguments;
    arguments.reserve(bytes->size() + path.size() + 8);
    arguments.u8(GreyMap);
    arguments.cstring(path);
    arguments.u8(withPalette ? 1 : 0);
    putBytes(arguments, bytes);
    const ChildResult result = runJobInChild(pictureJob, arguments.bytes(), limits);
    std::string problem;
    std::optional<ByteReader> in = answerOf(result, limits, problem);
    if (!in)
        return std::nullopt;
    // A grey map is not scaled, so it is held to the pixel budget and not to the 256 x 256 of a
    // texture.
    std::optional<BmpImage> grey = getImage(*in, kMaxPicturePixels);
    // The palette must match what was asked for: exactly 256 entries with one, none without.
    if (!grey || in->remaining() != 0 || grey->paletteCount != (withPalette ? 256u : 0u))
        return std::nullopt;
    return grey;
}

}  // namespace pondrel
