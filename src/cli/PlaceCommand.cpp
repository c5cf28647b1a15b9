// `pondrel-cli place`: the arranging window's changes without a window, for scripts: move, turn
// or scale one instance, copy it under a new name, delete it, or place the rows of a file.

#include <cstdio>
#include <memory>

#include "actions/PlaceInstances.h"
#include "cli/ActionCommand.h"
#include "cli/CommandLine.h"
#include "cli/Subcommand.h"
#include "platform/Registry.h"

namespace pondrel {
namespace {

// Holds what the parser filled in. Empty strings and empty vectors mean "not given"; scale and
// copyAs are optionals instead, so that a given value such as --scale 0 can be told from no value
// at all.
struct PlaceOptions {
    std::string level, instance, from, base;
    std::vector<float> position, rotation;
    std::optional<float> scale;
    std::optional<std::string> copyAs;
    bool remove = false, dryRun = false;
    double waitSeconds = 0;
};

// An option that was not given arrives as an empty vector and becomes nullopt, which leaves that
// part of the request unset. Three numbers become a Vec3, in the order x, y, z.
std::optional<Vec3> vecOf(const std::vector<float>& numbers)
{
    if (numbers.size() != 3)
        return std::nullopt;
    return Vec3{numbers[0], numbers[1], numbers[2]};
}

// Builds the whole request, rows included, before the level is opened, so a placement file that
// cannot be used ends the command without touching the level. Errors found here go to `boxes`; the
// action's own output goes through the ActionCommand, which gets both streams.
int runPlaceCommand(const PlaceOptions& options, std::FILE* out, std::FILE* boxes)
{
    PlaceRequest request;
    request.instance = options.instance;
    request.position = vecOf(options.position);
    request.rotationDegrees = vecOf(options.rotation);
    request.scale = options.scale;
    request.copyAs = options.copyAs;
    request.remove = options.remove;
    request.dryRun = options.dryRun;
    if (!options.from.empty()) {
        if (!readable(options.from))
            return kCommandUnreadable;
        // The rows replace nothing in the request: with --from the parser rejects INSTANCE and the
        // options that describe a single change, so those fields stay unset.
        Result<std::vector<PlacementRow>> rows = readPlacementRows(options.from);
        if (!rows) {
            std::fprintf(boxes, "pondrel-cli: the placement file '%s' cannot be used: %s\n", options.from.c_str(),
                         rows.message().c_str());
            return kCommandUnreadable;
        }
        request.rows = std::move(*rows);
    }

    ActionCommand command(baseDirectoryOf(options.base), winePrefix(), out, boxes);
    // Set before open, so that the wait is already known when the level is opened.
    command.setLockWait(options.waitSeconds);
    Level level;
    // The last argument is false because this command may change the level; render passes true for
    // a level it only reads. A dry run passes false as well.
    if (!command.open(options.level, level, false))
        return kCommandUnreadable;
    const PlaceResult result = placeInstances(command.ctx, level, request);
    // Called for every outcome, refused and failed ones included, before the status is chosen.
    command.finish();
    // Verification errors matter only after a save: Saved with one error gives kCommandProblems,
    // while Unchanged and DryRun are clean without looking at the count. There is no default
    // label, so a compiler that checks enum switches can point at a new outcome without a case;
    // the return below covers a value outside the list.
    switch (result.outcome) {
    case PlaceOutcome::Saved: return result.verificationErrors ? kCommandProblems : kCommandClean;
    case PlaceOutcome::Unchanged:
    case PlaceOutcome::DryRun: return kCommandClean;
    case PlaceOutcome::Refused:
    case PlaceOutcome::LevelUnreadable:
    case PlaceOutcome::SaveFailed: return kCommandUnreadable;
    }
    return kCommandUnreadable;
}

}  // namespace

Subcommand addPlaceCommand(CLI::App& app)
{
    // Shared with the callback below, because the parser fills these fields after this function
    // has returned.
    auto options = std::make_shared<PlaceOptions>();
    CLI::App* command = app.add_subcommand(
        "place", "Move, turn, scale, copy or delete a level's instances, or place the rows of a file, as the View "
                 "Level window does");
    command->footer(exitStatuses("  0  saved (or nothing to change, or --dry-run), and the verification after the "
                                 "save printed no ERROR\n"
                                 "  1  saved, and the verification after the save printed an ERROR line\n"
                                 "  2  the level or the file could not be opened or read, another program is "
                                 "changing the level,\n"
                                 "     a change was refused (nothing was saved), a save failed (the level's files "
                                 "are then as\n"
                                 "     they were), or the command line is wrong"));
    command->add_option("LEVEL", options->level, "The level's scene file (LEVEL.scn)")->required();
    CLI::Option* instance = command->add_option("INSTANCE", options->instance, "The instance to place, copy or delete");
    CLI::Option* from = command->add_option(
        "--from", options->from, "A file of rows instance,mesh,x,y,z,rx,ry,rz,scale (rotation in degrees): each "
                                 "instance it names is moved, each name the level lacks is added as an instance of "
                                 "that mesh");
    // Excluding works both ways in CLI11: a command line with both INSTANCE and --from fails to
    // parse, whichever comes first.
    from->excludes(instance);
    // Exactly three values are demanded here and for --rotation, so vecOf sees either none or
    // three. Changing the count would make it drop the values without a message.
    CLI::Option* position =
        command->add_option("--position", options->position, "The new position")->expected(3)->type_name("X Y Z");
    CLI::Option* rotation = command->add_option("--rotation", options->rotation, "The new rotation, in degrees about x, y and z")
                                ->expected(3)
                                ->type_name("X Y Z");
    CLI::Option* scale = command->add_option("--scale", options->scale, "The new uniform scale");
    CLI::Option* copy = command->add_option("--copy", options->copyAs,
                                            "Place a copy of the instance under this name instead of moving it "
                                            "(at its place unless --position says otherwise)")
                            ->type_name("NEWNAME");
    CLI::Option* remove = command->add_flag("--delete", options->remove, "Delete the instance (its mesh stays)");
    // Each of these describes a change to one instance that stays, so none goes with --delete or
    // with a file of rows: `--from rows.txt --scale 2` is a command line error. They combine
    // freely with one another, as in --copy with --position.
    for (CLI::Option* option : {position, rotation, scale, copy})
        option->excludes(remove)->excludes(from);
    remove->excludes(from);
    command->add_flag("--dry-run", options->dryRun, "Check and list the changes, and write nothing");
    // Zero passes the check and equals the default; a negative number is refused by the parser.
    command->add_option("--wait", options->waitSeconds, kWaitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                const PlaceOptions& given = *options;
                // INSTANCE and --from are both optional to the parser, which only rules out giving
                // both. This check supplies the other half, that one of them must be there; an
                // empty string counts as not given.
                if (given.instance.empty() && given.from.empty()) {
                    std::fprintf(stderr, "pondrel-cli place: name an INSTANCE, or --from FILE (see pondrel-cli place "
                                         "--help)\n");
                    return kUsageError;
                }
                // An instance needs at least one change: `place LEVEL.scn rock` stops here, while
                // `--copy rock2` alone passes and copies the instance at its place. --dry-run,
                // --wait and --base are not changes and do not count. With --from the instance is
                // empty, so the check is skipped.
                if (!given.instance.empty() && !given.remove && given.position.empty() && given.rotation.empty() &&
                    !given.scale && !given.copyAs) {
                    std::fprintf(stderr, "pondrel-cli place: say what to do with %s: --position, --rotation, --scale, "
                                         "--copy or --delete\n",
                                 given.instance.c_str());
                    return kUsageError;
                }
                return runPlaceCommand(given, stdout, stderr);
            }};
}

}  // namespace pondrel
