// Fuzzes the value file reader the way a model's value file is used: read the text, then bind
// its top-level values to a few meshes (one of which has values already). Nothing may crash,
// leak or hang, and the binding must leave the table empty.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzUserInterface.h"
#include "platform/MessageLog.h"
#include "values/ValueFile.h"

namespace {

struct FuzzMesh {
    std::string name;
    std::unique_ptr<pondrel::ValueTable> values;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pondrel::fuzz::FuzzUserInterface ui;
    pondrel::MessageLog log(ui);
    log.verbose = (size % 2) == 0;

    pondrel::ValueFileTable table;
    (void)pondrel::readValueText(table, text, "fuzz.tpm", log);

    std::vector<std::unique_ptr<FuzzMesh>> meshes;
    for (const char* name : {"A", "Crate", "B", "A"})
        meshes.push_back(std::make_unique<FuzzMesh>(FuzzMesh{name, nullptr}));
    meshes[2]->values = std::make_unique<pondrel::Value>(pondrel::ValueType::Group, "B");
    bool notes = false;
    pondrel::bindValueTables(table, pondrel::meshValueSlots(meshes),
                             size % 3 == 0 ? pondrel::BindStyle::Model3ds : pondrel::BindStyle::TextModel, log, &notes);
    if (!table.empty())
        __builtin_trap();
    // A mesh only ever takes the value of its own name.
    for (const auto& mesh : meshes) {
        if (mesh->values && mesh->values->name != mesh->name)
            __builtin_trap();
    }
    return 0;
}
