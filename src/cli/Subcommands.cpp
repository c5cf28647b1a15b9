/*
 * Hands out the subcommand table as a span over a function-local static array, so the view stays
 * valid after the call.
 */
#include "cli/Subcommand.h"

namespace pondrel {

std::span<const AddSubcommand> subcommands()
{
    static const AddSubcommand all[] = {
        addPrintFileCommand, addRewriteCommand,   addPagesCommand,   addVerifyCommand,  addRenderCommand, addImportCommand,
        addPlaceCommand,   addRenameCommand,  addUpdateSwpCommand, addExtractCommand, addExportCommand, addBackupsCommand, addUndoCommand,
    };
    return all;
}

}  // namespace pondrel
