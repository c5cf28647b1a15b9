/*
 * Two streams over different sources: one hands its calls to a C library FILE, the other to an
 * ExpandedFile that it owns. Both answer a read, seek or skip without an open file with a failure
 * value, so a caller may test the result of each step instead of isOpen(). They differ on short
 * reads: the first fails them, the second lets them pass except in readExactly.
 */
#include "level/FileStream.h"

namespace pondrel {

// ---- StdioFileStream ----

bool StdioFileStream::open(const std::filesystem::path& path, const char* mode)
{
    // A stream can be opened again; without this the earlier FILE would leak.
    close();
    file_ = std::fopen(path.c_str(), mode);
    return file_ != nullptr;
}

bool StdioFileStream::read(void* buffer, std::int32_t count)
{
    if (file_ == nullptr || count < 0)
        return false;
    // The block is asked for as one item, so fread gives 1 only if all of it came: 3 bytes left
    // for a count of 4 gives false. A count of 0 is answered first, since fread would return 0 and
    // look like a failure.
    return count == 0 || std::fread(buffer, static_cast<std::size_t>(count), 1, file_) == 1;
}

// At the end of the file this gives 0: the C library's EOF would come out as the byte 0xFF, and a
// zero-terminated string read at the end would never end.
std::uint8_t StdioFileStream::readByte()
{
    if (file_ == nullptr)
        return 0;
    const int c = std::fgetc(file_);
    return c == EOF ? 0 : static_cast<std::uint8_t>(c);
}

bool StdioFileStream::seek(std::int32_t position)
{
    return file_ != nullptr && std::fseek(file_, position, SEEK_SET) == 0;
}

bool StdioFileStream::skip(std::int32_t offset)
{
    return file_ != nullptr && std::fseek(file_, offset, SEEK_CUR) == 0;
}

std::int32_t StdioFileStream::size()
{
    if (file_ == nullptr)
        return -1;
    const long here = std::ftell(file_);
    std::fseek(file_, 0, SEEK_END);
    const long end = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
    return static_cast<std::int32_t>(end);
}

std::int32_t StdioFileStream::tell()
{
    return file_ == nullptr ? -1 : static_cast<std::int32_t>(std::ftell(file_));
}

bool StdioFileStream::write(const void* buffer, std::int32_t count)
{
    if (file_ == nullptr || count < 0)
        return false;
    return count == 0 || std::fwrite(buffer, static_cast<std::size_t>(count), 1, file_) == 1;
}

bool StdioFileStream::close()
{
    if (file_ == nullptr)
        return true;
    const bool ok = std::fclose(file_) == 0;
    // The pointer is dropped even when fclose fails, because the FILE may not be used again either
    // way; `ok` still reports a failed flush of buffered writes.
    file_ = nullptr;
    return ok;
}

std::FILE* StdioFileStream::release()
{
    std::FILE* file = file_;
    file_ = nullptr;
    return file;
}

// ---- ExpandingFileStream ----

bool ExpandingFileStream::open(const std::filesystem::path& path)
{
    openError_.clear();
    Result<std::unique_ptr<ExpandedFile>> opened = ExpandedFile::open(path);
    if (!opened) {
        // A failed open also gives up the file held before, so isOpen() is false whenever
        // openError_ was just set.
        file_.reset();
        openError_ = opened.error().message();
        return false;
    }
    file_ = std::move(opened).value();
    return true;
}

bool ExpandingFileStream::read(void* buffer, std::int32_t count)
{
    return file_ != nullptr && count >= 0 && file_->read(buffer, static_cast<std::size_t>(count)) >= 0;
}

std::uint8_t ExpandingFileStream::readByte()
{
    // Preset because the result of read is not looked at: with no file, the caller gets 0.
    std::uint8_t byte = 0;
    read(&byte, 1);
    return byte;
}

bool ExpandingFileStream::seek(std::int32_t position)
{
    return file_ != nullptr && file_->seek(position, SeekOrigin::Start) >= 0;
}

bool ExpandingFileStream::skip(std::int32_t offset)
{
    return file_ != nullptr && file_->seek(offset, SeekOrigin::Current) >= 0;
}

bool ExpandingFileStream::readExactly(void* buffer, std::size_t count)
{
    return file_ != nullptr && file_->read(buffer, count) == static_cast<std::int64_t>(count);
}

}  // namespace pondrel
