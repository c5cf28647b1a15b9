#include "textures/TextureSource.h"

#include <algorithm>
#include <array>

#include "platform/FileBytes.h"
#include "platform/FileSystem.h"
#include "textures/TextureImage.h"

namespace pondrel {
namespace {

constexpr std::array<const char*, 5> kSourceExtensions = {".bmp", ".png", ".tga", ".jpg", ".jpeg"};

std::string extensionOf(const std::string& name)
{
    const std::string file = name.substr(name.find_last_of("\\/") + 1);
    const auto dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : toLowerAscii(file.substr(dot));
}

// A file found by its name alone, as it is on disk; a link is not followed into the file it
// names, which is not opened either.
std::optional<std::string> foundOnDisk(const std::string& path)
{
    const std::filesystem::path real = resolveCase(path);
    if (!regularFileSize(real))
        return std::nullopt;
    return real.string();
}

void noteScaled(MessageLog& log, const std::string& path, std::uint32_t width, std::uint32_t height)
{
    const auto [newWidth, newHeight] = fittedTextureSize(width, height);
    if (newWidth == width && newHeight == height)
        return;
    log.problemsReported = true;
    log.logMessage("      NOTE: \"%s\" is %ux%u, larger than the game's 256x256: it is scaled to %ux%u.\n", path.c_str(),
                   width, height, newWidth, newHeight);
}

// The check of a source's bytes; a picture is prepared in a child, and handed to `prepared`.
bool checkSourceBytes(MessageLog& log, const PictureBytes& bytes, const std::string& path, const TextureSource& opacity,
                      std::shared_ptr<const PreparedPicture>* prepared)
{
    if (isPlainBmpSource(*bytes, path))
        return checkTextureBmpBytes(log, *bytes, path);
    Result<PreparedPicture> picture = preparePictureInChild(bytes, path, opacityPictureOf(opacity));
    if (!picture) {
        log.problemsReported = true;
        if (bytes->size() >= 2 && (*bytes)[0] == 'B' && (*bytes)[1] == 'M')
            log.logMessage("      ERROR: \"%s\" is not a valid BMP file", path.c_str());
        else
            log.logMessage("      ERROR: \"%s\" is not a texture Pondrel can read (%s)", path.c_str(),
                           picture.message().c_str());
        return false;
    }
    noteScaled(log, path, picture->width, picture->height);
    if (prepared != nullptr)
        *prepared = std::make_shared<const PreparedPicture>(std::move(*picture));
    return true;
}

// The source's bytes for a check: false, with the start of an ERROR line, when its place or its
// size refuses it; false without a line when it cannot be opened (reported as missing).
bool sourceBytesForCheck(MessageLog& log, const TextureSource& source, PictureBytes& bytes)
{
    if (const Result<> place = checkSourcePlace(source); !place) {
        log.problemsReported = true;
        log.logMessage("      ERROR: texture file \"%s\" is not read: %s", source.path.c_str(), place.message().c_str());
        return false;
    }
    if (source.bytes == nullptr) {
        if (const std::optional<std::uint64_t> size = regularFileSize(source.path); size && *size > kMaxTextureFileBytes) {
            log.problemsReported = true;
            log.logMessage("      ERROR: texture file \"%s\" is not read: it is %llu bytes, more than the %llu a "
                           "texture file may have",
                           source.path.c_str(), static_cast<unsigned long long>(*size),
                           static_cast<unsigned long long>(kMaxTextureFileBytes));
            return false;
        }
    }
    Result<PictureBytes> read = readTextureSource(source);
    if (!read)
        return false;
    bytes = std::move(*read);
    return true;
}

}  // namespace

std::string findTextureFile(const std::string& directory, const std::string& fileName)
{
    const std::string named = directory + fileName;
    if (const std::optional<std::string> found = foundOnDisk(named))
        return *found;
    const std::string extension = extensionOf(fileName);
    if (std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) == kSourceExtensions.end())
        return named;
    const std::string stem = fileName.substr(0, fileName.size() - extension.size());
    for (const char* other : kSourceExtensions)
        if (extension != other)
            if (const std::optional<std::string> found = foundOnDisk(directory + stem + other))
                return *found;
    return named;
}

bool isPictureName(const std::string& name)
{
    const std::string extension = extensionOf(name);
    return extension != ".bmp" &&
           std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) != kSourceExtensions.end();
}

Result<> checkSourcePlace(const TextureSource& source)
{
    if (source.bytes != nullptr || source.folder.empty())
        return {};
    return checkInsideFolder(source.path, source.folder);
}

Result<PictureBytes> readTextureSource(const TextureSource& source)
{
    if (source.bytes != nullptr)
        return source.bytes;
    if (Result<> place = checkSourcePlace(source); !place)
        return place.error();
    // The file as the check found it, its links followed: opened without following one again.
    const std::filesystem::path real = source.folder.empty() ? std::filesystem::path(source.path) : realPath(source.path);
    bool tooLarge = false;
    std::optional<std::vector<std::uint8_t>> bytes =
        readFileBytes(real, kMaxTextureFileBytes, &tooLarge, source.folder.empty() ? Links::Follow : Links::Refuse);
    if (!bytes) {
        if (tooLarge)
            return Error("it is more than the " + std::to_string(kMaxTextureFileBytes) + " bytes a texture file may have");
        return Error("it cannot be read");
    }
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

OpacityPicture opacityPictureOf(const TextureSource& map)
{
    OpacityPicture opacity;
    opacity.named = !map.empty();
    opacity.path = map.path;
    if (opacity.named)
        if (Result<PictureBytes> bytes = readTextureSource(map))
            opacity.bytes = std::move(*bytes);
    return opacity;
}

bool checkTextureSource(MessageLog& log, const TextureSource& source)
{
    PictureBytes bytes;
    return sourceBytesForCheck(log, source, bytes) && checkSourceBytes(log, bytes, source.path, {}, nullptr);
}

bool TextureSourceChecks::check(MessageLog& log, const TextureSource& source, const TextureSource& opacity,
                                std::shared_ptr<const PreparedPicture>* prepared)
{
    const std::string key = source.path + '\n' + opacity.path;
    if (const auto passed = passed_.find(key); passed != passed_.end()) {
        if (prepared != nullptr)
            *prepared = passed->second;
        return true;
    }
    PictureBytes bytes;
    if (!sourceBytesForCheck(log, source, bytes))
        return false;
    std::shared_ptr<const PreparedPicture> picture;
    if (!checkSourceBytes(log, bytes, source.path, opacity, &picture))
        return false;
    if (picture != nullptr)
        passed_.emplace(key, picture);
    if (prepared != nullptr)
        *prepared = std::move(picture);
    return true;
}

std::optional<BmpImage> readOpacityMap(const TextureSource& map, bool withPalette)
{
    if (map.empty())
        return std::nullopt;
    const Result<PictureBytes> bytes = readTextureSource(map);
    if (!bytes)
        return std::nullopt;
    // A plain BMP is read as it always was (readBmp is this over the file's bytes).
    if (isPlainBmpSource(**bytes, map.path))
        return decodeBmp(**bytes, withPalette, stdout);
    return greyMapInChild(*bytes, map.path, withPalette);
}

}  // namespace pondrel
