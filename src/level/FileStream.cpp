#include "level/FileStream.h"

#include <cstring>
#include <vector>

namespace pondrel {

// ---- StdioFileStream ----

bool StdioFileStream::open(const std::filesystem::path& path, const char* mode)
{
    close();
    file_ = std::fopen(path.c_str(), mode);
    return file_ != nullptr;
}

bool StdioFileStream::read(void* buffer, std::int32_t count)
{
    if (file_ == nullptr || count < 0)
        return false;
    return count == 0 || std::fread(buffer, static_cast<std::size_t>(count), 1, file_) == 1;
}

// At the end of the file this gives 0, as the memory stream does: the C library's EOF would
// come out as the byte 0xFF, and a zero-terminated string read at the end would never end.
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
    file_ = ExpandedFile::open(path, &openError_);
    return file_ != nullptr;
}

bool ExpandingFileStream::read(void* buffer, std::int32_t count)
{
    return file_ != nullptr && count >= 0 && file_->read(buffer, static_cast<std::size_t>(count)) >= 0;
}

std::uint8_t ExpandingFileStream::readByte()
{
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

// ---- MemoryStream ----

MemoryStream::MemoryStream(std::int32_t length)
    : data_(new std::uint8_t[length > 0 ? length : 0]()), length_(length > 0 ? length : 0), ownsData_(true)
{
}

void MemoryStream::reset()
{
    if (ownsData_)
        delete[] data_;
    data_ = nullptr;
    length_ = 0;
    position_ = 0;
    ownsData_ = false;
}

bool MemoryStream::read(void* buffer, std::int32_t count)
{
    if (count < 0 || static_cast<std::int64_t>(position_) + count > length_)
        return false;
    if (count > 0)
        std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(count));
    position_ += count;
    return true;
}

std::uint8_t MemoryStream::readByte()
{
    if (static_cast<std::int64_t>(position_) + 1 > length_)
        return 0;
    return data_[position_++];
}

bool MemoryStream::seek(std::int32_t position)
{
    if (position < 0)
        return false;
    position_ = position;
    return true;
}

bool MemoryStream::skip(std::int32_t offset)
{
    const std::int64_t target = static_cast<std::int64_t>(position_) + offset;
    if (target < 0 || target > INT32_MAX)
        return false;
    position_ = static_cast<std::int32_t>(target);
    return true;
}

bool MemoryStream::write(const void* buffer, std::int32_t count)
{
    if (count < 0 || static_cast<std::int64_t>(position_) + count > length_)
        return false;
    if (count > 0)
        std::memcpy(data_ + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return true;
}

// ---- helpers ----

std::string readCString(FileStream& stream)
{
    std::string text;
    for (std::uint8_t c = stream.readByte(); c != 0; c = stream.readByte())
        text.push_back(static_cast<char>(c));
    return text;
}

bool writeCString(WritableFileStream& stream, const std::string& text)
{
    return stream.write(text.c_str(), static_cast<std::int32_t>(text.size() + 1));
}

bool copyFrom(WritableFileStream& destination, FileStream& source)
{
    const std::int32_t remembered = source.tell();
    const std::int32_t length = source.size();
    if (length < 0)
        return false;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
    bool ok = source.seek(0) && source.read(block.data(), length) && destination.write(block.data(), length);
    source.seek(remembered);
    return ok;
}

}  // namespace pondrel
