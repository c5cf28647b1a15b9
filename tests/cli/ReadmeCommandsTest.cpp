// The pondrel-cli commands the README shows, each run as a newcomer would run it: on a copy of the
// demo level and on the sample models of examples/, from a folder without Pondrel's lists (so the
// lists shipped with the program are found from where it is) and without --base.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/CliRun.h"
#include "level/SceneReader.h"
#include "textures/TextureDatabase.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::CliRun;
using test::fileText;
using test::runCli;

// Where a command runs: `folder` is its current folder, `level` a copy of the demo level.
struct Place {
    fs::path folder, level;
    // The sample models are used where they lie, not copied as the level is, so a command in the
    // table must not write into this folder.
    fs::path models = fs::path(PONDREL_EXAMPLES) / "models";

    // Reads the GRF from disk at each call, so a check sees what the command left there. A failed
    // read is recorded but still returns a scene, never null, and callers may dereference the
    // result without a test of their own.
    std::unique_ptr<SceneFile> demoScene() const
    {
        auto scene = std::make_unique<SceneFile>();
        EXPECT_TRUE(SceneReader(nullptr).read(*scene, level / "demo.grf"));
        return scene;
    }
    // Runs the program once more, with an error file of its own. The exit status is not looked at:
    // output that is not JSON shows up when the caller parses it.
    std::string inspected(const std::string& file) const
    {
        return runCli("inspect " + file, folder / "inspect-err.txt", folder).out;
    }
    // For commands that changed the level: the program itself must find the saved result
    // faultless. The exit status, the closing line and the absence of the three problem words are
    // each checked, and the output is shown if one fails.
    void expectCleanVerification() const
    {
        const CliRun run = runCli("verify " + (level / "demo.scn").string(), folder / "verify-err.txt", folder);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(run.out.ends_with("Finished verification.\n\n")) << run.out;
        for (const char* problem : {"ERROR", "WARNING", "NOTE"})
            EXPECT_EQ(run.out.find(problem), std::string::npos) << run.out;
    }
};

// A command of the README. In its arguments "LEVEL" stands for the copy of the demo level's files
// (LEVEL.grf is demo.grf), "MODELS" for the sample models' folder and "@" for the current folder.
struct ReadmeCommand {
    std::string label;
    std::string arguments;
    // Called after the exit status was found to match, so it may take the output of a run that
    // ended as expected for granted.
    std::function<void(const CliRun&, const Place&)> check;
    std::string before = "";  // a command run first, for one that needs something done before it
    int status = 0;           // its exit status: 1 where the README says it prints a NOTE
};

void PrintTo(const ReadmeCommand& c, std::ostream* os) { *os << "pondrel-cli " << c.arguments; }

// Keeps the order of the JSON array, so comparing two lists also compares the order of the meshes.
// A name that is not a string throws and fails the test.
std::vector<std::string> meshNames(const json& meshes)
{
    std::vector<std::string> names;
    for (const json& mesh : meshes)
        names.push_back(mesh["name"]);
    return names;
}

std::vector<std::string> meshNames(const SceneFile& scene)
{
    std::vector<std::string> names;
    for (const auto& mesh : scene.meshes)
        names.push_back(mesh->name);
    return names;
}

// The reference points into `scene`, which must outlive it. If the name is missing, the test is
// marked as failed and an empty static instance is returned, so the caller's next lines still have
// something valid to read. With duplicate names the first one counts.
const Instance& instanceNamed(const SceneFile& scene, const std::string& name)
{
    static const Instance none;
    for (const auto& instance : scene.instances)
        if (instance->name == name)
            return *instance;
    ADD_FAILURE() << "no instance " << name;
    return none;
}

const ReadmeCommand kReadmeCommands[] = {
    {"InspectLevelGrf", "inspect LEVEL.grf",
     [](const CliRun& run, const Place& place) {
         const json j = json::parse(run.out);
         const auto scene = place.demoScene();
         // The program's JSON is held against the same file read directly by SceneReader, so the
         // expected names and counts follow the demo level if it changes.
         EXPECT_EQ(meshNames(j["meshes"]), meshNames(*scene));
         EXPECT_EQ(j["instances"].size(), scene->instances.size());
         EXPECT_EQ(j["sections"].size(), j["header"]["sectionCount"]);
     }},
    {"InspectSummary", "inspect --summary LEVEL.grf",
     [](const CliRun& run, const Place& place) {
         const json j = json::parse(run.out);
         const auto scene = place.demoScene();
         // In a summary these keys hold plain counts, where the full output has arrays.
         EXPECT_EQ(j["meshes"], scene->meshes.size());
         EXPECT_EQ(j["instances"], scene->instances.size());
         EXPECT_TRUE(j["sections"].is_number()) << j;
     }},
    {"InspectLevelScn", "inspect LEVEL.scn",
     [](const CliRun& run, const Place&) {
         const json j = json::parse(run.out);
         EXPECT_EQ(j["grfPath"], "demo.grf");  // the demo's SCN names its GRF by file name
         // Stops here if the count is wrong, since the next line indexes the first section.
         ASSERT_EQ(j["sections"].size(), 1u);
         EXPECT_EQ(j["sections"][0]["name"], "Header");
         EXPECT_EQ(j["headerBlock"], json({{"size", 1348}, {"firstByte", 22}}));
     }},
    {"Rewrite", "rewrite LEVEL.grf @/out.grf",
     [](const CliRun&, const Place& place) {
         // Both files are compared through their JSON, not byte by byte: the rewritten file may be
         // laid out differently as long as its meshes and instances say the same.
         const json before = json::parse(place.inspected((place.level / "demo.grf").string()));
         const json after = json::parse(place.inspected((place.folder / "out.grf").string()));
         EXPECT_EQ(after["meshes"], before["meshes"]);
         EXPECT_EQ(after["instances"], before["instances"]);
     }},
    {"InspectPid", "inspect LEVEL-130.pid",
     [](const CliRun& run, const Place& place) {
         const json j = json::parse(run.out);
         TextureDatabase db;
         ASSERT_TRUE(db.readPid(place.level / "demo-130.pid"));
         // Without a marker the subtraction below would take off a real entry, or wrap round on an
         // empty database.
         ASSERT_NE(db.packerMarker(), nullptr);
         EXPECT_EQ(j["entries"].size(), db.entries.size() - 1);  // without the packer's marker
         EXPECT_TRUE(j["packerMarker"].is_object()) << j["packerMarker"];
     }},
    {"Pages", "pages LEVEL-130.pid LEVEL-130.swp @/pages.png",
     [](const CliRun& run, const Place& place) {
         // The demo's pages: one 128 KB page holding 7 texture levels (examples/demo/README.md).
         EXPECT_EQ(run.out, "1 page, 7 texture levels drawn to '" + (place.folder / "pages.png").string() + "'\n");
         // A PNG starts with a byte that is not text, so the letters are compared from the second
         // byte on.
         EXPECT_EQ(fileText(place.folder / "pages.png").substr(1, 3), "PNG");
     }},
    {"Render", "render LEVEL.scn @/demo.png --view iso",
     [](const CliRun& run, const Place& place) {
         const fs::path picture = place.folder / "demo.png";
         EXPECT_EQ(run.out, "1600 x 1200 picture of level 'demo' written to '" + picture.string() +
                                "': 16 instances, 6 of 6 textures found, grid squares of 500 units\n");
         // A PNG of 1600 x 1200: the width and height are the first words of its header chunk.
         const std::string png = fileText(picture);
         // The checks below read bytes 12 to 23, which must be there.
         ASSERT_GT(png.size(), 24u);
         EXPECT_EQ(png.substr(1, 3), "PNG");
         // A PNG has 8 bytes of signature and 4 of chunk length before the chunk's name at byte
         // 12. Width and height follow with the high byte first: 0x0640 is 1600 and 0x04b0 is
         // 1200. The length 12 is given because the text holds zero bytes, at the first of which
         // the string would otherwise end.
         EXPECT_EQ(png.substr(12, 12), std::string("IHDR\0\0\x06\x40\0\0\x04\xb0", 12));
         // Only read: the level's folder holds the demo's files as they were, and nothing else.
         std::size_t files = 0;
         for (const auto& entry : fs::directory_iterator(place.level)) {
             const fs::path demo = fs::path(PONDREL_EXAMPLES) / "demo" / entry.path().filename();
             EXPECT_EQ(fileText(entry.path()), fileText(demo)) << entry.path();
             ++files;
         }
         // The loop compares the files it finds, so a file that had vanished would go unnoticed
         // there; the count catches it.
         EXPECT_EQ(files, static_cast<std::size_t>(std::distance(fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"),
                                                                  fs::directory_iterator())));
     }},
    {"Verify", "verify LEVEL.scn",
     [](const CliRun& run, const Place&) {
         EXPECT_TRUE(run.out.ends_with("Finished verification.\n\n")) << run.out;
         for (const char* problem : {"ERROR", "WARNING", "NOTE"})
             EXPECT_EQ(run.out.find(problem), std::string::npos) << run.out;
     }},
    // The stump is in the older text format: a NOTE, so a save needs --force and ends with 1.
    {"ImportFiles", "import LEVEL.scn MODELS/stump.tpm MODELS/barrel.3ds --force",
     [](const CliRun&, const Place& place) {
         const auto scene = place.demoScene();
         for (const char* name : {"Stump", "Barrel"}) {
             EXPECT_TRUE(std::any_of(scene->meshes.begin(), scene->meshes.end(),
                                     [name](const auto& mesh) { return mesh->name == name; }))
                 << name;
         }
         // The NOTE is about the model file that was read, not about what was saved, so the level
         // verifies clean although the import ended with 1.
         place.expectCleanVerification();
     },
     "", 1},
    {"ImportDirectory", "import LEVEL.scn --directory MODELS --force",
     [](const CliRun& run, const Place& place) {
         EXPECT_NE(run.out.find("Added 3 new textures"), std::string::npos) << run.out;  // the lantern's PNG too
         // One NOTE, the stump's format.
         EXPECT_NE(run.out.find("NOTE: Found a '['"), std::string::npos) << run.out;
         // The first and the last match being at one place means there is a single NOTE. With no
         // NOTE at all the two would be equal as well, which the line before rules out.
         EXPECT_EQ(run.out.find("NOTE:"), run.out.rfind("NOTE:")) << run.out;
         place.expectCleanVerification();
     },
     "", 1},
    {"UpdateSwp", "update-swp LEVEL.scn MODELS",
     [](const CliRun& run, const Place&) {
         EXPECT_NE(run.out.find("\nNo new textures to add to level.\n"), std::string::npos) << run.out;
     }},
    {"Extract", "extract LEVEL.scn Player",
     [](const CliRun&, const Place& place) {
         SceneFile model;
         ASSERT_TRUE(SceneReader(nullptr).read(model, place.folder / "Player.grf"));  // in the current folder
         // Guards the call of front() below, which has no meaning on an empty list.
         ASSERT_FALSE(model.instances.empty());
         EXPECT_EQ(model.instances.front()->name, "Player");
     }},
    {"ExtractSignpost", "extract LEVEL.scn Signpost --output @",
     [](const CliRun&, const Place& place) {
         SceneFile model;
         ASSERT_TRUE(SceneReader(nullptr).read(model, place.folder / "Signpost.grf"));
         // Exactly one instance and one mesh: the signpost is taken out without the rest of the
         // level.
         ASSERT_EQ(model.instances.size(), 1u);
         EXPECT_EQ(model.instances.front()->name, "Signpost");
         ASSERT_EQ(model.meshes.size(), 1u);
         EXPECT_EQ(model.meshes.front()->name, "Signpost");
     }},
    {"ExtractSignpostAsGlb", "extract LEVEL.scn Signpost --format glb --output @",
     [](const CliRun& run, const Place& place) {
         const fs::path glb = place.folder / "Signpost.glb";
         EXPECT_EQ(fileText(glb).substr(0, 4), "glTF");
         // The values file is written beside the model under the same base name.
         EXPECT_TRUE(fileText(place.folder / "Signpost.values.txt").starts_with("group Signpost = {\n"));
         EXPECT_TRUE(run.out.ends_with("The file is \"" + glb.string() +
                                       "\"; to open it in Blender: File > Import > glTF 2.0 (.glb/.gltf).\n"))
             << run.out;
     }},
    // Without a change in between, the signpost comes back as it was, and the level verifies clean.
    {"ImportSignpostBack", "import LEVEL.scn @/Signpost.glb --replace-meshes --replace-instances",
     [](const CliRun& run, const Place& place) {
         EXPECT_NE(run.out.find("replaced 1 meshes"), std::string::npos) << run.out;
         const auto scene = place.demoScene();
         // The expected names come from the untouched demo in the examples folder, as the level's
         // own copy has been saved over by now. Equal lists mean that the signpost replaced its
         // mesh in place and was not added a second time. The scene made by the lambda lives until
         // the whole comparison is done.
         EXPECT_EQ(meshNames(*scene), meshNames(*[] {
                       auto demo = std::make_unique<SceneFile>();
                       EXPECT_TRUE(SceneReader(nullptr).read(*demo, fs::path(PONDREL_EXAMPLES) / "demo" / "demo.grf"));
                       return demo;
                   }()));
         place.expectCleanVerification();
     },
     "extract LEVEL.scn Signpost --format glb --output @"},
    {"ExportLevel", "export LEVEL.scn @/demo.glb",
     [](const CliRun&, const Place& place) { EXPECT_EQ(fileText(place.folder / "demo.glb").substr(0, 4), "glTF"); }},
    {"Rename", "rename LEVEL.scn newname",
     [](const CliRun& run, const Place& place) {
         EXPECT_TRUE(run.out.ends_with("Finished verification.\n\n")) << run.out;
         const json scn = json::parse(place.inspected((place.level / "newname.scn").string()));
         // The copied SCN must name the copied GRF. Just the ending is compared, so a folder may
         // stand before the file name.
         EXPECT_TRUE(scn["grfPath"].get<std::string>().ends_with("newname.grf")) << scn["grfPath"];
         EXPECT_TRUE(fs::exists(place.level / "demo.scn"));  // copied, not moved
     }},
    {"PlaceMove", "place LEVEL.scn Crate-1 --position 100 200 0 --rotation 0 0 45",
     [](const CliRun&, const Place& place) {
         const auto scene = place.demoScene();
         const Instance& crate = instanceNamed(*scene, "Crate-1");
         // Whole numbers like these are held exactly by floating point, so the position needs no
         // tolerance, unlike the angle below.
         EXPECT_EQ(crate.position, (Vec3{100, 200, 0}));
         // The command takes degrees and the scene holds radians: 45 degrees are pi / 4, about
         // 0.785398.
         EXPECT_NEAR(crate.rotation.z, 0.785398, 1e-6);
         place.expectCleanVerification();
     }},
    {"PlaceCopy", "place LEVEL.scn Crate-1 --copy Crate-9 --position 164 200 0",
     [](const CliRun&, const Place& place) {
         const auto scene = place.demoScene();
         EXPECT_EQ(instanceNamed(*scene, "Crate-9").position, (Vec3{164, 200, 0}));
         // The copy refers to the mesh of the original instead of bringing its own.
         EXPECT_EQ(instanceNamed(*scene, "Crate-9").mesh, instanceNamed(*scene, "Crate-1").mesh);
     }},
    {"PlaceDelete", "place LEVEL.scn Pillar-1 --delete",
     [](const CliRun&, const Place& place) {
         const auto scene = place.demoScene();
         EXPECT_TRUE(std::none_of(scene->instances.begin(), scene->instances.end(),
                                  [](const auto& instance) { return instance->name == "Pillar-1"; }));
     }},
    {"Backups", "backups LEVEL.scn",
     [](const CliRun& run, const Place&) {
         EXPECT_TRUE(run.out.starts_with("Backups of level \"demo\" in \"")) << run.out;
         // Nothing has saved this fresh copy of the level yet, so the list is empty.
         EXPECT_TRUE(run.out.ends_with("\n  none\n")) << run.out;
     }},
    {"Undo", "undo LEVEL.scn",
     [](const CliRun&, const Place& place) {
         // Compared byte by byte with the demo's file: undo must bring back the very GRF that the
         // import before it replaced, not just an equal scene.
         EXPECT_EQ(fileText(place.level / "demo.grf"), fileText(fs::path(PONDREL_EXAMPLES) / "demo" / "demo.grf"));
     },
     "import LEVEL.scn MODELS/barrel.3ds"},
    {"InspectTextModel", "inspect MODELS/crate.tpm",
     [](const CliRun& run, const Place&) {
         const json j = json::parse(run.out);
         EXPECT_EQ(meshNames(j["meshes"]), std::vector<std::string>{"Crate"});
         EXPECT_EQ(j["meshes"][0]["values"]["children"][0]["value"], "CInstance");
     }},
    {"Inspect3ds", "inspect MODELS/barrel.3ds",
     [](const CliRun& run, const Place&) {
         const json j = json::parse(run.out);
         EXPECT_EQ(meshNames(j["meshes"]), std::vector<std::string>{"Barrel"});
     }},
    {"InspectGltf", "inspect MODELS/lantern.gltf",
     [](const CliRun& run, const Place&) {
         const json j = json::parse(run.out);
         EXPECT_EQ(meshNames(j["meshes"]), std::vector<std::string>{"Lantern"});
         EXPECT_EQ(j["meshes"][0]["materials"][0]["colourMap"], "lantern.png");
         EXPECT_EQ(j["instances"][0]["mesh"], "Lantern");
     }},
};

// PondrelCli is a fixture without parameters, so the parameter interface is added beside it.
class ReadmeCommands : public test::PondrelCli, public ::testing::WithParamInterface<ReadmeCommand> {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because `dir`, from which both folders are made, comes
        // from it.
        PondrelCli::SetUp();
        place.folder = dir / "work";
        place.level = dir / "mylevel";
        fs::create_directories(place.folder);
        fs::create_directories(place.level);
        // Copies plain files only; a subfolder in the demo folder would make copy_file throw.
        for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
            fs::copy_file(entry.path(), place.level / entry.path().filename());
    }
    // Puts real paths in place of the words of a README command: "LEVEL-130.pid" becomes the path
    // of demo-130.pid in the level's folder. The words are replaced one after the other, so a path
    // put in for an earlier word must not contain a later one. Upper and lower case differ, which
    // is why the folder "mylevel" is left alone.
    std::string expand(std::string text) const
    {
        const std::pair<std::string, std::string> words[] = {
            {"LEVEL", (place.level / "demo").string()},
            {"MODELS", place.models.string()},
            {"@", place.folder.string()},
        };
        for (const auto& [word, meaning] : words) {
            // The search goes on behind the text just put in, so a path that contained its own
            // word could not make the loop endless. With "@/out.grf" and the folder "/t/work", it
            // continues at position 7, before "/out.grf".
            for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += meaning.size())
                text.replace(at, word.size(), meaning);
        }
        return text;
    }
    Place place;
};

TEST_P(ReadmeCommands, RunOnTheDemoLevelAndTheSampleModels)
{
    // If the lists lay in the current folder, the runs below would not show that the program finds
    // those shipped with it.
    ASSERT_FALSE(fs::exists(place.folder / "Pondrel.knownvalues.txt"));
    if (!GetParam().before.empty()) {
        // The preparing command gets the same words replaced and runs in the same folder, so a
        // file it writes to "@" is there for the command under test.
        const CliRun before = runCli(expand(GetParam().before), dir / "err.txt", place.folder);
        // 1: an import with --force that saved the level with a NOTE.
        ASSERT_LE(before.status, 1) << before.out << fileText(dir / "err.txt");
    }
    const CliRun run = runCli(expand(GetParam().arguments), dir / "err.txt", place.folder);
    // Ends the test on a wrong status, with the program's output and errors shown, before a check
    // tries to parse output that may not be there.
    ASSERT_EQ(run.status, GetParam().status) << run.out << fileText(dir / "err.txt");
    GetParam().check(run, place);
}

// The labels become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Readme, ReadmeCommands, ::testing::ValuesIn(kReadmeCommands),
                         [](const ::testing::TestParamInfo<ReadmeCommand>& test) { return test.param.label; });

}  // namespace
}  // namespace pondrel
