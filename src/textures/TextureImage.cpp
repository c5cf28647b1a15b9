/*
 * Decodes picture files to plain RGBA pixels and scales them, with QImage as the go-between for
 * everything but TGA. A TGA is chosen by its extension and goes to its own decoder; all other
 * bytes must first be recognised as PNG or JPEG by their content, then pass a size check before
 * and after decoding. Scaling converts to a QImage and back, so both conversions must agree on the
 * byte order red, green, blue, alpha.
 */
#include "textures/TextureImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "platform/FileSystem.h"
#include "textures/TgaImage.h"

namespace pondrel {
namespace {

// The kinds Qt reads for a texture: others that it reads (GIF, ICO, SVG, ...) are no texture
// sources, and their readers are not given hostile bytes.
bool isTextureKind(const QByteArray& format) { return format == "png" || format == "jpeg" || format == "jpg"; }

QImage qimageOf(const RgbaImage& image)
{
    QImage q(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
    for (std::uint32_t y = 0; y < image.height; ++y)
        std::memcpy(q.scanLine(static_cast<int>(y)), image.rgba.data() + std::size_t{y} * image.width * 4,
                    std::size_t{image.width} * 4);
    return q;
}

// Whatever format the reader produced (indexed, grey, 32-bit), the conversion fixes four bytes a
// pixel in RGBA order, which the row copies below rely on.
RgbaImage rgbaOf(const QImage& source)
{
    const QImage q = source.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(q.width());
    image.height = static_cast<std::uint32_t>(q.height());
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y)
        std::memcpy(image.rgba.data() + std::size_t{y} * image.width * 4, q.constScanLine(static_cast<int>(y)),
                    std::size_t{image.width} * 4);
    return image;
}

// Callers may pass no `problem`, so the text is stored through this check.
bool fail(std::string* problem, const std::string& what)
{
    if (problem != nullptr)
        *problem = what;
    return false;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fittedTextureSize(std::uint32_t width, std::uint32_t height)
{
    if (width <= kMaxTextureSide && height <= kMaxTextureSide)
        return {width, height};
    // The longer side sets the factor for both. 1024 x 300 gives 0.25 and so 256 x 75; 2000 x 1
    // gives 0.128, whose short side rounds to 0 and is raised to 1 by the clamp.
    const double shrink = static_cast<double>(kMaxTextureSide) / std::max(width, height);
    const auto side = [&](std::uint32_t n) {
        return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(n * shrink)), 1, kMaxTextureSide);
    };
    return {side(width), side(height)};
}

std::optional<RgbaImage> decodeTextureImage(std::span<const std::uint8_t> bytes, const std::string& extension,
                                            std::string* problem)
{
    if (toLowerAscii(extension) == ".tga")
        return decodeTga(bytes, problem);
    // fromRawData wraps the bytes without copying them, so they must stay valid until the reader
    // is done, which is within this call.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The kind is told by the bytes, whatever the name says.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kImageAllocationLimitMiB);
    const QByteArray format = reader.format();
    if (!isTextureKind(format)) {
        fail(problem, format.isEmpty() ? "not a PNG, JPEG or TGA file" : "a " + format.toUpper().toStdString() +
                                                                             " file is no texture");
        return std::nullopt;
    }
    // Some files do not tell their size before decoding; an invalid size passes here and the
    // decoded image is measured again below.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > static_cast<int>(kMaxImageSide) || size.height() > static_cast<int>(kMaxImageSide))) {
        fail(problem, "its " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                          " pixels are more than " + std::to_string(kMaxImageSide) + " on a side");
        return std::nullopt;
    }
    // A null image covers broken data as well as a picture beyond the allocation limit.
    const QImage image = reader.read();
    if (image.isNull()) {
        fail(problem, reader.errorString().toStdString());
        return std::nullopt;
    }
    if (image.width() > static_cast<int>(kMaxImageSide) || image.height() > static_cast<int>(kMaxImageSide)) {
        fail(problem, "more than " + std::to_string(kMaxImageSide) + " pixels on a side");
        return std::nullopt;
    }
    return rgbaOf(image);
}

RgbaImage scaledImage(const RgbaImage& image, std::uint32_t width, std::uint32_t height)
{
    // An image already of the right size skips the round trip through QImage and keeps its pixels
    // exactly.
    if (image.width == width && image.height == height)
        return image;
    return rgbaOf(qimageOf(image).scaled(static_cast<int>(width), static_cast<int>(height), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation));
}

}  // namespace pondrel
