#pragma once
// Byte streams under the scene-file reader and writer: a written file, and a read-only file that
// is presented expanded when it is SZDD-compressed. The streams move raw bytes; every number in
// the level files is little-endian and is decoded by ByteReader.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ExpandedFile.h"

namespace pondrel {

class FileStream {
public:
    virtual bool read(void* buffer, std::int32_t count) = 0;
    virtual std::uint8_t readByte() = 0;
    virtual bool seek(std::int32_t position) = 0;  // from the start
    virtual bool skip(std::int32_t offset) = 0;    // from the current position; may be negative
    virtual std::int32_t size() = 0;
    virtual std::int32_t tell() = 0;

protected:
    // Streams are destroyed as their concrete type, never through this interface.
    ~FileStream() = default;
};

// A writable stream adds `write`: true only if the whole block was written.
class WritableFileStream : public FileStream {
public:
    virtual bool write(const void* buffer, std::int32_t count) = 0;

protected:
    ~WritableFileStream() = default;
};

// Writing: a file opened with the C library's buffered I/O in binary mode.
class StdioFileStream final : public WritableFileStream {
public:
    StdioFileStream() = default;
    // Takes over an already open file (a save's temporary file); closing closes it.
    explicit StdioFileStream(std::FILE* file) : file_(file) {}
    ~StdioFileStream() { close(); }
    StdioFileStream(const StdioFileStream&) = delete;
    StdioFileStream& operator=(const StdioFileStream&) = delete;

    bool open(const std::filesystem::path& path, const char* mode);
    bool isOpen() const { return file_ != nullptr; }

    bool read(void* buffer, std::int32_t count) override;
    std::uint8_t readByte() override;  // the next byte, or 0 at the end
    bool seek(std::int32_t position) override;
    bool skip(std::int32_t offset) override;
    std::int32_t size() override;  // current length; the position is kept
    std::int32_t tell() override;
    bool write(const void* buffer, std::int32_t count) override;
    bool close();
    // Detaches the file without closing it (the owner of a save closes it itself).
    std::FILE* release();

private:
    std::FILE* file_ = nullptr;
};

// Reading level files: SZDD-compressed files read expanded, other files as they are. Short reads
// count as success, so truncation inside a section is found by the section parsers.
class ExpandingFileStream final : public FileStream {
public:
    ExpandingFileStream() = default;
    ~ExpandingFileStream() { close(); }

    bool open(const std::filesystem::path& path);  // false when the file cannot be opened or expanded
    void close() { file_.reset(); }
    bool isOpen() const { return file_ != nullptr; }
    const std::string& openError() const { return openError_; }

    bool read(void* buffer, std::int32_t count) override;
    std::uint8_t readByte() override;
    bool seek(std::int32_t position) override;
    bool skip(std::int32_t offset) override;
    std::int32_t size() override { return -1; }  // not supported by the expanding reader
    std::int32_t tell() override { return -1; }

    // Length of the contents as presented, or -1 without a file. The size() of the interface
    // stays unsupported; readers use this to check offsets and counts before trusting them.
    std::int64_t contentLength() const { return file_ ? file_->length() : -1; }
    std::int64_t position() const { return file_ ? file_->position() : -1; }
    bool isCompressed() const { return file_ && file_->isCompressed(); }
    // Reads exactly `count` bytes; false if fewer are there.
    bool readExactly(void* buffer, std::size_t count);

private:
    std::unique_ptr<ExpandedFile> file_;
    std::string openError_;
};

}  // namespace pondrel
