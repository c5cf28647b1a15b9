// Fuzzes the check of 3DS files and, for a file that passes it, lib3ds and the conversion. Any
// file may be refused; a file the check passes must be read by lib3ds without a crash, a hang or
// an access outside its arrays, and what the conversion makes must come back whole through the
// records the reading child sends.
//
// lib3ds runs in this process here, not in the child process of the program: a crash in a child
// would be reported as an unreadable file and hide the fault from the fuzzer, and a fork per input
// would slow it down a hundred times. lib3ds itself is not built with the sanitizers, but every
// array it allocates is (the allocator is replaced), and the conversion reads all of them.

#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "import/ThreeDsCheck.h"
#include "import/ThreeDsConversion.h"
#include "import/ThreeDsStream.h"

// lib3ds does not free an object it was reading when the read fails; those leaks are its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:lib3ds\n"; }

namespace {

// lib3ds keeps state in its own globals between calls: the indentation of its chunk dump grows by
// two characters for every chunk it enters and does not leave, which happens whenever a read
// fails, and after a few dozen failed reads in one process it writes past its 128-byte buffer.
// The program never meets this, since every file is read in a fresh child process; the fuzzer
// reads thousands of files in one process, so it puts lib3ds' writable data (what follows its
// read-only relocations) back as it was before every input.
class Lib3dsGlobals {
public:
    Lib3dsGlobals()
    {
        dl_iterate_phdr(&Lib3dsGlobals::find, this);
        if (start_ != nullptr)
            saved_.assign(start_, start_ + size_);
    }
    void restore()
    {
        if (start_ != nullptr)
            std::memcpy(start_, saved_.data(), size_);
    }

private:
    static int find(dl_phdr_info* info, std::size_t, void* self)
    {
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "lib3ds") == nullptr)
            return 0;
        ElfW(Addr) relroEnd = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO)
                relroEnd = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0)
                continue;
            ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
            const ElfW(Addr) end = start + segment.p_memsz;
            if (relroEnd > start && relroEnd < end)
                start = relroEnd;
            auto& globals = *static_cast<Lib3dsGlobals*>(self);
            globals.start_ = reinterpret_cast<std::uint8_t*>(start);
            globals.size_ = end - start;
            return 1;
        }
        return 0;
    }

    std::uint8_t* start_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> saved_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Lib3dsGlobals lib3dsGlobals;
    lib3dsGlobals.restore();
    const std::span<const std::uint8_t> bytes(data, size);
    if (pondrel::check3dsBytes(bytes))
        return 0;
    std::optional<pondrel::ThreeDsContent> content = pondrel::read3dsContent(bytes);
    if (!content)
        return 0;
    pondrel::ByteWriter out;
    pondrel::writeContentStream(out, *content);
    std::optional<pondrel::ThreeDsContent> back = pondrel::readContentStream(out.bytes());
    if (!back || back->meshes.size() != content->meshes.size() || back->nodes.size() != content->nodes.size()) {
        std::fprintf(stderr, "the conversion made content that its own stream refuses\n");
        __builtin_trap();
    }
    pondrel::SceneFile scene;
    pondrel::deliver3dsContent(
        *back, "fuzz.3ds",
        [&scene](std::unique_ptr<pondrel::Mesh> mesh, const std::string&) { scene.meshes.push_back(std::move(mesh)); },
        [&scene](std::unique_ptr<pondrel::Instance> instance, const std::string& meshName,
                 const std::string&) -> pondrel::Mesh* {
            for (auto& mesh : scene.meshes)
                if (mesh->name == meshName) {
                    instance->mesh = mesh.get();
                    scene.instances.push_back(std::move(instance));
                    return mesh.get();
                }
            return nullptr;
        });
    return 0;
}
