#pragma once
// Value files: the HScript values of a model's meshes, kept in a text file beside the model
// ("name.values.txt"). The file is a sequence of values in the value text syntax, separated by
// white space and nothing else: one top-level group per mesh, named exactly like the mesh (case
// counts). Reading gives a table of the top-level values by name; binding hands each value to
// the mesh of its name and reports and destroys what no mesh took.

#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/Value.h"

namespace pondrel {

class MessageLog;

// The top-level values of one value file by name, in ascending byte order of the names. The
// values are normally groups; any kind is kept under its name.
using ValueFileTable = std::map<std::string, std::unique_ptr<Value>, std::less<>>;

// Reads the whole text as a value file. On success its top-level values go into `table`; a name
// the table already holds gives the line
//   "      ERROR: value NAME in file \"FILENAME\" has already been imported from another file.\n"
// and that later value is discarded. In verbose mode each value taken logs "  Value: NAME\n".
// On a syntax error anywhere nothing of the file is taken: the line
//   "      ERROR: \"FILENAME\" is not a valid value file. (skipping)\n"
// is logged with up to three lines of the text around the place where reading stopped.
// Every ERROR also sets the log's problemsReported. False on a syntax error.
bool readValueText(ValueFileTable& table, std::string_view text, const std::string& fileName, MessageLog& log);

// The same over the rest of a stream (a "\r\n" line end counts as "\n").
bool readValueFile(ValueFileTable& table, std::istream& in, const std::string& fileName, MessageLog& log);

// Opens the value file at `path`: logs "File: \"PATH\"\n" and reads it with the path as the
// file name of its messages (true). A file that cannot be opened logs
//   "      NOTE: Value file \"PATH\" not found.\n"
// sets problemsReported and leaves the table as it was (false).
bool loadValueFile(ValueFileTable& table, const std::filesystem::path& path, MessageLog& log);

// A mesh as the binding sees it: its name and its owning pointer to a value table.
struct MeshValueSlot {
    std::string_view name;
    std::unique_ptr<ValueTable>* values;
};

// The slots of a list of meshes (owning or plain pointers to anything with `name` and `values`),
// in list order.
template <class MeshPointers>
std::vector<MeshValueSlot> meshValueSlots(MeshPointers& meshes)
{
    std::vector<MeshValueSlot> slots;
    slots.reserve(meshes.size());
    for (auto& mesh : meshes)
        slots.push_back({mesh->name, &mesh->values});
    return slots;
}

// Which lines the binding logs, and which flag those NOTEs set.
enum class BindStyle {
    // 3DS import: "  NOTE: found multiple copies of values for mesh \"NAME\".\n" and
    // "      NOTE: value \"NAME\" was not used.\n"; they set the log's problemsReported.
    Model3ds,
    // Text models: "NOTE: found multiple copies of the values for mesh \"NAME\".\n" and
    // "NOTE: value \"NAME\" was not used.\n"; they set the reader's own notes flag.
    TextModel,
};

// For each mesh in the order given, the table's value of the mesh's exact name becomes the
// mesh's value table and leaves the table; a mesh that already has a table keeps it, the value
// stays, and "multiple copies" is logged. Then every value left is logged as "not used", in
// ascending name order, and destroyed: the table ends empty. The kind of a value is not looked
// at. `notesFlag` is the flag of the TextModel style (the log's problemsReported when null).
void bindValueTables(ValueFileTable& table, std::span<const MeshValueSlot> meshes, BindStyle style,
                     MessageLog& log, bool* notesFlag = nullptr);

}  // namespace pondrel
