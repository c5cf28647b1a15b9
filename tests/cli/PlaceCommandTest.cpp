// pondrel-cli place on a copy of the demo level, as a script would run it: each change read back
// from the saved level, a file of 500 new instances, and the refusals that write nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>

#include "actions/LevelLock.h"
#include "cli/CliRun.h"
#include "level/SceneReader.h"
#include "platform/FileLock.h"
#include "support/Files.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::CliRun;
using test::fileText;
using test::runCli;

// Each test works on its own copy of the demo level, so commands may change it freely. A test runs
// place through the shell, then parses the saved scene again with SceneReader, so it checks what
// reached the disk and not just what the command printed.
class PlaceCommand : public test::PondrelCli {
protected:
    void SetUp() override
    {
        // This comes first because the base class sets `dir` and empties it; the copies below go
        // into that folder.
        PondrelCli::SetUp();
        fs::create_directories(dir / "level");
        // The files are named one by one, so the copy starts with no backups folder; PlaceRefuses
        // relies on that when it checks that none has appeared.
        for (const char* file : {"demo.scn", "demo.grf", "demo-130.pid", "demo-130.swp", "demo.wtd"})
            fs::copy_file(fs::path(PONDREL_EXAMPLES) / "demo" / file, dir / "level" / file);
        scn = (dir / "level" / "demo.scn").string();
        grf = dir / "level" / "demo.grf";
    }
    // The arguments reach the shell unquoted, so blanks separate them. Each run overwrites `err`,
    // which therefore holds the errors of the latest command only.
    CliRun place(const std::string& arguments) { return runCli("place " + scn + " " + arguments, dir / "err", dir); }
    // Parses the level afresh on each call. A failed read is recorded as a test failure, but the
    // scene is still returned, so callers check the instances they look up.
    std::unique_ptr<SceneFile> readBack() const
    {
        auto scene = std::make_unique<SceneFile>();
        SceneReader reader(nullptr);
        EXPECT_EQ(reader.read(*scene, grf).message(), "");
        return scene;
    }
    // The result points into `scene` and dies with it: once a test assigns a new readBack() to its
    // scene, it has to look its instances up again. Null when no instance has that name.
    static const Instance* named(const SceneFile& scene, const std::string& name)
    {
        for (const auto& instance : scene.instances)
            if (instance->name == name)
                return instance.get();
        return nullptr;
    }

    std::string scn;
    fs::path grf;
};

// The steps build on one another: the copy's scale of 2 is the one the first command gave Crate-1,
// and the final instance count balances one copy against one deletion.
TEST_F(PlaceCommand, MovesCopiesAndDeletesInstancesAndTheLevelReadsBackSo)
{
    const std::size_t meshes = readBack()->meshes.size();
    const std::size_t instances = readBack()->instances.size();

    CliRun run = place("Crate-1 --position 10 20 30 --rotation 0 0 90 --scale 2");
    ASSERT_EQ(run.status, 0) << run.out << fileText(dir / "err");
    EXPECT_THAT(run.out, HasSubstr("Placed instance Crate-1 at (10, 20, 30), rotation (0, 0, 90) degrees, scale 2.\n"));
    EXPECT_THAT(run.out, HasSubstr("Finished verification."));
    auto scene = readBack();
    const Instance* crate = named(*scene, "Crate-1");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->position, (Vec3{10, 20, 30}));
    // The command line takes degrees and the scene holds radians, so 90 reads back as about
    // 1.5708, compared with a tolerance for rounding.
    EXPECT_NEAR(crate->rotation.z, std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(crate->scale, 2.0f);

    run = place("Crate-1 --copy Crate-9 --position 1 2 3");
    ASSERT_EQ(run.status, 0) << run.out;
    scene = readBack();
    const Instance* copy = named(*scene, "Crate-9");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mesh->name, "Crate");
    EXPECT_EQ(copy->position, (Vec3{1, 2, 3}));
    EXPECT_EQ(copy->scale, 2.0f) << "a copy keeps what it is not told to change";

    run = place("Pillar-1 --delete");
    ASSERT_EQ(run.status, 0) << run.out;
    scene = readBack();
    EXPECT_EQ(named(*scene, "Pillar-1"), nullptr);
    EXPECT_EQ(scene->instances.size(), instances);  // one copied, one deleted
    EXPECT_EQ(scene->meshes.size(), meshes) << "the mesh stays";

    // Each save kept a backup.
    run = runCli("backups " + scn, dir / "err", dir);
    EXPECT_THAT(run.out, HasSubstr("pondrel-cli place"));
}

TEST_F(PlaceCommand, AFileAdds500InstancesAndMovesTheOnesItNames)
{
    {
        // The enclosing block closes the stream, so all rows are on disk before the command reads
        // them.
        std::ofstream rows(dir / "trees.csv");
        rows << "instance,mesh,x,y,z,rx,ry,rz,scale\n";
        // Crate-2 is already in the level, so this row moves it and is not counted among the 500
        // added.
        rows << "Crate-2, Crate, 5, 6, 7, 0, 0, 45, 1\n";
        // Lays the crates out in 25 columns, 64 units apart. The last, i = 500, is Crate-600 at x
        // = (500 % 25) * 64 = 0 and y = (500 / 25) * 64 = 1280, the position expected below.
        for (int i = 1; i <= 500; ++i)
            rows << "Crate-" << 100 + i << ",Crate," << (i % 25) * 64 << "," << (i / 25) * 64 << ",0,0,0," << i % 360 << ",0.5\n";
    }
    const std::size_t before = readBack()->instances.size();
    const CliRun run = runCli("place " + scn + " --from " + (dir / "trees.csv").string(), dir / "err", dir);
    ASSERT_EQ(run.status, 0) << run.out << fileText(dir / "err");
    EXPECT_THAT(run.out, HasSubstr("Added 500 new instances.\n"));
    auto scene = readBack();
    EXPECT_EQ(scene->instances.size(), before + 500);
    const Instance* last = named(*scene, "Crate-600");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->position, (Vec3{0, 20 * 64, 0}));
    EXPECT_EQ(last->scale, 0.5f);
    EXPECT_EQ(named(*scene, "Crate-2")->position, (Vec3{5, 6, 7}));
}

struct Refused {
    const char* name;
    std::string arguments;     // after the level; "@" stands for the test's folder
    std::string csv;           // the placement file @/rows.csv, when there is one
    std::string says;          // on standard output or standard error
    // Defaults to false so that rows can leave it out.
    bool holdLock = false;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refused.
void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class PlaceRefuses : public PlaceCommand, public ::testing::WithParamInterface<Refused> {};

TEST_P(PlaceRefuses, WithALineThatNamesItAndWritesNothing)
{
    const Refused& c = GetParam();
    if (!c.csv.empty())
        std::ofstream(dir / "rows.csv") << c.csv;
    // Declared outside the `if` so that the lock is still held by the test process while the
    // command runs.
    FileLock other;
    if (c.holdLock) {
        Level level;
        level.name = "demo";
        level.scnPath = scn;
        ASSERT_EQ(other.tryTake(lockFileOf(level), "pondrel").value(), FileLock::Attempt::Taken);
    }
    std::string arguments = c.arguments;
    // Only the first "@" is replaced, so a row can use it once.
    if (const std::size_t at = arguments.find('@'); at != std::string::npos)
        arguments.replace(at, 1, dir.string());
    const std::string before = fileText(grf);
    const CliRun run = place(arguments);
    EXPECT_EQ(run.status, 2);
    // The two streams are joined because a refusal may be printed on either.
    EXPECT_THAT(run.out + fileText(dir / "err"), HasSubstr(c.says));
    EXPECT_EQ(fileText(grf), before);
    // A refused command must stop before it even makes a backup.
    EXPECT_FALSE(fs::exists(dir / "level" / "demo.pondrel-backups"));
}

const Refused kRefusals[] = {
    {"UnknownInstance", "Crate-77 --position 0 0 0", "", "ERROR: the level has no instance named \"Crate-77\".\n"},
    {"TakenName", "Crate-1 --copy Crate-2", "",
     "ERROR: instance \"Crate-1\" was not copied: the name Crate-2 is taken by another instance.\n"},
    {"NotFinite", "Crate-1 --position nan 0 0", "", "ERROR: instance Crate-1: the position's x is not a finite number.\n"},
    {"ZeroScale", "Crate-1 --scale 0", "", "ERROR: instance Crate-1: the scale must be above 0.000001"},
    {"UnknownMeshInAFile", "--from @/rows.csv", "Rock-1,Rock,0,0,0,0,0,0,1\n",
     "ERROR: line 1: the level has no mesh named \"Rock\" for new instance \"Rock-1\".\n"},
    {"OneBadRowOfMany", "--from @/rows.csv", "Rock-1,Crate,0,0,0,0,0,0,1\nRock-2,Crate,0,0,1e9,0,0,0,1\n",
     "ERROR: line 2: new instance Rock-2: the position's z lies beyond a million units from the level's origin.\n"},
    {"ShortRow", "--from @/rows.csv", "Rock-1,Crate,0,0\n", "line 1: 4 fields, where a row has 9"},
    {"Locked", "Crate-1 --position 0 0 0", "", "is being changed by pondrel (process", true},
};

// The names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, PlaceRefuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refused>& row) { return std::string(row.param.name); });

TEST_F(PlaceCommand, ADryRunListsTheChangeAndWritesNothing)
{
    const std::string before = fileText(grf);
    const CliRun run = place("Crate-1 --position 1 1 1 --dry-run");
    EXPECT_EQ(run.status, 0);
    // Stops after the position because the rest of the line would depend on the demo crate's own
    // rotation and scale.
    EXPECT_THAT(run.out, HasSubstr("Placed instance Crate-1 at (1, 1, 1)"));
    EXPECT_THAT(run.out, HasSubstr("Dry run: nothing was saved.\n"));
    EXPECT_EQ(fileText(grf), before);
}

}  // namespace
}  // namespace pondrel
