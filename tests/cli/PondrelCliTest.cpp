/*
 * Runs the command line tool through runCli and checks what it leaves behind: its exit status, its
 * standard output, its standard error (sent to a file in the test's folder) and the files it
 * writes. Most tests prepare a level or model under dir, run one or more commands on it, then read
 * the results back as JSON, as text or through SceneReader and TextureDatabase. Later runs in a
 * test often build on files written by earlier ones, so the order of the steps matters. The two
 * InspectJson tests call the JSON functions directly, without the tool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/CliRun.h"
#include "cli/FileJson.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "platform/FileSystem.h"
#include "support/Files.h"
#include "support/PlayableLevel.h"
#include "support/StatueModel.h"
#include "textures/TextureDatabase.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kFixtures = fs::path(PONDREL_FIXTURES) / "level";

using test::CliRun;
using test::fileText;
using test::PondrelCli;
using test::runCli;

TEST_F(PondrelCli, InspectPrintsTheWholeFileAsJson)
{
    const CliRun run = runCli("inspect " + (kFixtures / "crate.grf").string(), dir / "err");
    // This has to stop the test: after a failed run the output may not be JSON, and json::parse
    // would throw instead of showing the error text.
    ASSERT_EQ(run.status, 0) << fileText(dir / "err");
    const json j = json::parse(run.out);
    EXPECT_EQ(j["header"]["magic"], 0x0ACEBABE);
    EXPECT_EQ(j["header"]["sectionCount"], 7);
    EXPECT_EQ(j["sections"][2]["name"], "Crate");
    EXPECT_EQ(j["sections"][2]["id"], 0x80000002u);
    EXPECT_EQ(j["names"].size(), 4u);
    const json& mesh = j["meshes"][0];
    EXPECT_EQ(mesh["name"], "Crate");
    EXPECT_EQ(mesh["geometryKind"], 1);
    EXPECT_EQ(mesh["colour"], json::array({30, 20, 10}));
    // The JSON library compares numbers by value across integer and floating types, so 0 and 1
    // here match 0.0 and 1.0 in the output.
    EXPECT_EQ(mesh["normals"][1], json::array({0, 0.5, 1}));
    // Comparing the whole object also fails on a missing or an additional key; the order of the
    // keys does not matter.
    EXPECT_EQ(mesh["faces"][0], json::parse(R"({"position":[0,1,2],"texCoord":[2,1,0],"normal":[0,1,2],
                                                 "material":0,"flags":0})"));
    // Single backslashes in the file: the C++ literal doubles them, and json::parse has already
    // undone the doubling in the printed JSON.
    EXPECT_EQ(mesh["materials"][0]["colourMap"], "map\\level\\wall.bmp");
    const json& values = mesh["values"];
    EXPECT_EQ(values["kind"], "group");
    EXPECT_EQ(values["children"][0]["children"][0], json::parse(R"({"kind":"int","name":"Height","value":3})"));
    EXPECT_EQ(values["children"][1], json::parse(R"({"kind":"float","name":"Diffuse","value":0.5})"));
    EXPECT_EQ(values["children"][2]["value"], true);
    // A value of kind none has no "value" key at all, which the comparison of whole objects makes
    // sure of.
    EXPECT_EQ(values["children"][4], json::parse(R"({"kind":"none","name":"Marker"})"));
    // The parsed numbers are doubles, so the tool must print floats in their short decimal form. A
    // float 0.1 widened to double would be printed as 0.10000000149011612 and would not equal the
    // 0.1 expected here.
    EXPECT_EQ(j["instances"][0], json::parse(R"({"name":"crate01","mesh":"Crate","position":[1,2,3],
                                                 "rotation":[0.1,0.2,0.3],"scale":1.5})"));
}

TEST_F(PondrelCli, CompressedFileInspectsLikeThePlainOneAndSummaryCounts)
{
    const CliRun plain = runCli("inspect " + (kFixtures / "crate.grf").string(), dir / "err");
    // Both runs use the same error file and a run replaces what the last one left, so the text
    // shown on a failure below is that of the compressed file.
    const CliRun packed = runCli("inspect " + (kFixtures / "crate.grf_").string(), dir / "err");
    ASSERT_EQ(packed.status, 0) << fileText(dir / "err");
    // The status of the plain run is not asserted, but if it printed nothing json::parse would
    // throw and the test would still fail.
    EXPECT_EQ(json::parse(packed.out), json::parse(plain.out));

    const CliRun summary = runCli("inspect --summary " + (kFixtures / "crate.grf").string(), dir / "err");
    EXPECT_EQ(json::parse(summary.out)["meshes"], 1);
    EXPECT_EQ(json::parse(summary.out)["faces"], 1);
}

TEST_F(PondrelCli, UnreadableFileGivesOneLineAndStatus1)
{
    const CliRun run = runCli("inspect " + (kFixtures / "crate-truncated.grf_").string(), dir / "err");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    const std::string error = fileText(dir / "err");
    // The message is matched in two parts, the fixed prefix with the path and then the word for
    // the cause, so the wording between them may change.
    EXPECT_NE(error.find("pondrel-cli: cannot read '" + (kFixtures / "crate-truncated.grf_").string() + "': "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    // Exactly one newline means one line of error, with no progress text or second message around
    // it.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;

    // With a source that does not exist the rewrite must fail before it creates its target; an
    // empty out.grf left behind would fail the next check.
    EXPECT_EQ(runCli("rewrite " + (dir / "none.grf").string() + " " + (dir / "out.grf").string(), dir / "err").status, 1);
    EXPECT_FALSE(fs::exists(dir / "out.grf"));
}

TEST_F(PondrelCli, RewriteThenInspectKeepsMeshesInstancesMaterialsAndValues)
{
    const fs::path out = dir / "out.grf";
    // The source is the compressed file, while the comparison below reads the plain one. The test
    // therefore relies on both holding the same scene, which
    // CompressedFileInspectsLikeThePlainOneAndSummaryCounts checks.
    const CliRun rewrite = runCli("rewrite " + (kFixtures / "crate.grf_").string() + " " + out.string(), dir / "err");
    ASSERT_EQ(rewrite.status, 0) << fileText(dir / "err");
    EXPECT_NE(rewrite.out.find("Saving: '" + out.string() + "'"), std::string::npos);
    const json before = json::parse(runCli("inspect " + (kFixtures / "crate.grf").string(), dir / "err").out);
    const json after = json::parse(runCli("inspect " + out.string(), dir / "err").out);
    // Only the meshes, with their materials and values, and the instances are compared. The
    // header, section list and name table are left out, so a change in those does not show up
    // here.
    EXPECT_EQ(after["meshes"], before["meshes"]);
    EXPECT_EQ(after["instances"], before["instances"]);
}

TEST(InspectJson, NamesThatAreNotUtf8AreReadAsWindows1252)
{
    Mesh mesh;
    // The byte E2 is U+00E2 in Windows-1252, which UTF-8 writes as C3 A2. The escape ends at the t
    // because t is no hexadecimal digit; a letter from a to f in that place would be taken into
    // it.
    mesh.name = "Ch\xE2teau";
    mesh.values = std::make_unique<ValueTable>(ValueType::Group, "Ch\xE2teau");
    // Both the name and the text of a value go through the conversion: FF becomes U+00FF, or C3
    // BF, and FE becomes U+00FE, or C3 BE.
    setStringValue(*mesh.values, "Class", "\xFF\xFE");
    const json j = meshToJson(mesh);
    EXPECT_EQ(j["name"], "Ch\xC3\xA2teau");
    EXPECT_EQ(j["values"]["children"][0]["value"], "\xC3\xBF\xC3\xBE");
    // dump() throws on a string that is not valid UTF-8, so one unconverted string anywhere in the
    // object would end the inspection with an exception.
    EXPECT_NO_THROW((void)j.dump());
}

TEST(InspectJson, NegativeZeroIsPrintedAsZero)
{
    Mesh mesh;
    mesh.name = "Flat";
    // Negative zeros are placed in positions, normals, a float value and a rotation, since each of
    // these is written to the JSON and could keep its sign.
    mesh.positions = {{-0.0f, 1, -0.0f}};
    mesh.normals = {{0, -0.0f, -1}};
    mesh.values = std::make_unique<ValueTable>(ValueType::Group, "Flat");
    setFloatValue(*mesh.values, "Diffuse", -0.0f);
    Instance instance;
    instance.name = "Flat";
    // The instance holds a plain pointer to the mesh, so the mesh has to outlive it.
    instance.mesh = &mesh;
    instance.rotation = {-0.0f, -0.0f, 0.5f};
    const std::string text = meshToJson(mesh).dump() + instanceToJson(instance).dump();
    // This is a search in the text, so it would also hit a number such as -0.05. The test data has
    // to stay free of small negative numbers; -1.0 does not match.
    EXPECT_EQ(text.find("-0.0"), std::string::npos) << text;
    // This comparison cannot see the sign, because -0.0 equals 0.0. It checks the values, while
    // the searches and comparisons on dumped text check the sign.
    EXPECT_EQ(meshToJson(mesh)["positions"][0], json::array({0.0, 1.0, 0.0}));
    EXPECT_EQ(meshToJson(mesh)["normals"][0].dump(), "[0.0,0.0,-1.0]");
    EXPECT_EQ(instanceToJson(instance)["rotation"].dump(), "[0.0,0.0,0.5]");
}

}  // namespace
}  // namespace pondrel

#include "faces/scripted/ScriptedUserInterface.h"
#include "textures/TextureEncoding.h"

namespace pondrel {
namespace {

// A level's PID and SWP holding one mipmapped 32 x 32 texture, made by a real update.
void makeTexturedLevel(const fs::path& dir)
{
    // Opening the stream is enough to create the file with no bytes in it. BeginPidUpdate below is
    // given this page file and the index written next, so both are made first.
    std::ofstream(dir / "t-130.swp", std::ios::binary).flush();
    TextureDatabase empty;
    // Comparing the message with an empty string makes gtest print the error text on failure.
    // ASSERT leaves only this helper, not the test that called it, which then goes on with an
    // incomplete level.
    ASSERT_EQ(empty.writePid(dir / "t-130.pid").message(), "");
    // An 8-bit BMP built byte by byte: a 14-byte file header, a 40-byte info header, two palette
    // entries of 4 bytes and 32 x 32 pixels of one byte each.
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    // Appends the low byte first, as BMP requires on every host: 1086, or 0x43E, becomes 3E 04 00
    // 00.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        bmp.push_back(static_cast<std::uint8_t>(v));
        bmp.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // The file size, 54 + 8 + 1024 = 1086 bytes. It must agree with what is appended below, so a
    // change to the palette or the picture size changes this line and the offset two lines on.
    u32(54 + 8 + 1024);
    u32(0);
    // The offset of the pixels, 62, just after the headers and the two palette entries.
    u32(54 + 8);
    // The info header starts here: its own size, width, height, planes, bits per pixel, no
    // compression and the size of the pixels.
    u32(40);
    u32(32);
    u32(32);
    u16(1);
    u16(8);
    u32(0);
    u32(1024);
    u32(0);
    u32(0);
    // The number of palette entries used. Without it an 8-bit BMP is taken to have 256 entries,
    // and the pixel offset would no longer fit.
    u32(2);
    u32(0);
    u32(0x000000FF);  // blue
    u32(0x0000FF00);  // green
    // A checkerboard of palette indices 0 and 1: pixel 0 is 0, pixel 1 is 1, and pixel 32, the
    // first of the next row, is 1 again. Rows are 32 bytes long, a multiple of 4, so they need no
    // padding.
    for (int i = 0; i < 1024; ++i)
        bmp.push_back(static_cast<std::uint8_t>((i / 32 + i % 32) % 2));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // addTexture opens it.
    std::ofstream(dir / "t.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                          static_cast<std::streamsize>(bmp.size()));
    TextureDatabase db;
    ScriptedUserInterface ui;
    // An update is opened, filled and ended in this order; the index read by the test is the one
    // left after EndPidUpdate.
    ASSERT_EQ(db.BeginPidUpdate(dir / "t-130.pid", dir / "t-130.swp").message(), "");
    ASSERT_TRUE(addTexture(db, ui, dir / "t.bmp", 0x1234, {}, true, false));
    ASSERT_EQ(db.EndPidUpdate({}).message(), "");
}

TEST_F(PondrelCli, InspectPidAndDrawItsPages)
{
    // Asserts that fail inside the helper do not stop this test, so a fault in making the level
    // shows up again as a failed inspect below.
    makeTexturedLevel(dir);
    const CliRun inspectRun = runCli("inspect " + (dir / "t-130.pid").string(), dir / "err");
    ASSERT_EQ(inspectRun.status, 0) << fileText(dir / "err");
    const json j = json::parse(inspectRun.out);
    EXPECT_EQ(j["header"]["format"], 304);
    EXPECT_EQ(j["header"]["textureCount"], 4);  // 32, 16 and 8 pixels wide, and the packer marker
    // The first palette entry is blue, and its 255 comes first, in the same order as the bytes in
    // the BMP.
    EXPECT_EQ(j["palettes"][0]["colours"][0], json::array({255, 0, 0, 0}));
    EXPECT_EQ(j["entries"][0]["width"], 32);
    EXPECT_EQ(j["entries"][0]["textureId"], 0x1234);
    // The marker record is shown as what it is, with the two words it keeps, not as a texture.
    ASSERT_EQ(j["entries"].size(), 3u);
    // The three entries are mip levels of one texture and share its ID; they differ in size only
    // as far as this test looks.
    for (const json& entry : j["entries"])
        EXPECT_EQ(entry["textureId"], 0x1234);
    // The expected words of the marker are read from the index with the library instead of being
    // written out here. The marker keeps them in the fields swpOffset and height, under which they
    // would be misleading in the JSON.
    TextureDatabase db;
    ASSERT_EQ(db.readPid(dir / "t-130.pid").message(), "");
    ASSERT_NE(db.packerMarker(), nullptr);
    EXPECT_EQ(j["packerMarker"], json({{"firstPageBase", db.packerMarker()->swpOffset},
                                       {"regionCount", db.packerMarker()->height}}));
    const json summary = json::parse(runCli("inspect --summary " + (dir / "t-130.pid").string(), dir / "err").out);
    // The summary counts 3 entries where the header counts 4 records, because the marker is
    // reported apart.
    EXPECT_EQ(summary["entries"], 3);
    EXPECT_EQ(summary["packerMarker"], j["packerMarker"]);

    const CliRun pagesRun = runCli("pages " + (dir / "t-130.pid").string() + " " + (dir / "t-130.swp").string() + " " +
                                       (dir / "pages.png").string(),
                                   dir / "err");
    ASSERT_EQ(pagesRun.status, 0) << fileText(dir / "err");
    // The two smaller mip levels lie above the 6 MB of primary texture space, in the 49th page.
    EXPECT_EQ(pagesRun.out, "49 pages, 3 texture levels drawn to '" + (dir / "pages.png").string() + "'\n");
    const std::string png = fileText(dir / "pages.png");
    // More than 8 bytes are required first, so that substr below cannot throw on an empty or
    // missing picture.
    ASSERT_GT(png.size(), 8u);
    // The signature of a PNG file starts with the byte 0x89, and the letters follow from index 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(PondrelCli, VerifyPrintsTheReportAndSaysByItsStatusWhetherThereWasAnError)
{
    const fs::path base = dir / "base";
    const fs::path data = dir / "data";
    fs::create_directories(base);
    fs::create_directories(data);
    std::ofstream(base / "Pondrel.ignoretextures.txt") << "% none\n";
    std::ofstream(base / "Pondrel.knownvalues.txt") << "Class\nFile\nA%02d\nBody\nFoot\nHand\n";
    // Writes the four files of a level named cave, replacing those of the last call, with an empty
    // texture index. The ASSERTs return from the lambda only, so the test itself continues after a
    // failure here.
    auto writeLevel = [&](SceneFile& scene) {
        ASSERT_TRUE(SceneWriter(nullptr).write(scene, data / "cave.grf"));
        ASSERT_TRUE(SceneWriter(nullptr).writeLevelScn(data / "cave.scn", (data / "cave.grf").string()));
        TextureDatabase pid;
        ASSERT_EQ(pid.writePid(data / "cave-130.pid").message(), "");
        // The string has a known length, so all 1024 zero bytes are written; a plain character
        // pointer would stop at the first one.
        std::ofstream(data / "cave-130.swp") << std::string(1024, '\0');
    };
    const std::string verify = "verify --base " + base.string() + " " + (data / "cave.scn").string();

    SceneFile scene;
    test::buildPlayableLevel(scene);
    writeLevel(scene);
    CliRun run = runCli(verify, dir / "err.txt");
    EXPECT_EQ(run.status, 0) << run.out;
    // The expected path is in lower case because the tool reports the level's files that way,
    // whatever the case of the test folder.
    const std::string grf = toLowerAscii(data.string()) + "/cave.grf";
    // The reader's progress and the report share standard output, in the order they were written.
    EXPECT_EQ(run.out.substr(0, run.out.find("Verifying level...")),
              "\nLoading level for verification...\nLoading: '" + grf +
                  "'\nReading name table\nReading data dir\nReading meshes\nReading values\nReading instances\n\n");
    EXPECT_NE(run.out.find("    GRF: \"" + grf + "\"\n"), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("  Verifying SWP and SPZ...\nFinished verification.\n\n")) << run.out;
    EXPECT_EQ(fileText(dir / "err.txt"), "");

    // The same files are written again with a scene of a single mesh and no player, which gives a
    // real verification error and status 1, unlike the status 2 for a level that cannot be loaded.
    scene.clear();
    test::placeMesh(scene, "Part", test::addTriangleMesh(scene, "Part"));
    writeLevel(scene);
    run = runCli(verify, dir / "err.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("ERROR: No class Player found\n"), std::string::npos);

    // A level that cannot be chosen: the file check's box goes to standard error.
    fs::remove(data / "cave-130.pid");
    run = runCli(verify, dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    // Nothing is on standard output because the missing file is noticed before the verification
    // prints its first line.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fileText(dir / "err.txt"), "[File Not Found]\nFile \"" + toLowerAscii(data.string()) +
                                             "/cave-130.pid\"\ndoes not exist, cannot load level.\n");
}

TEST_F(PondrelCli, RenameTheDemoByCopyAndByMoveAndTheRenamedLevelVerifies)
{
    // The lists shipped with Pondrel (the test's working folder has none), as the demo is made for.
    const fs::path demo = fs::path(PONDREL_FIXTURES).parent_path().parent_path() / "examples" / "demo";
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::vector<std::string> demoFiles{"demo.scn", "demo.grf", "demo-130.pid", "demo-130.swp", "demo.wtd"};
    // copy_file throws if the target exists, so the data folder has to be new.
    for (const std::string& file : demoFiles)
        fs::copy_file(demo / file, data / file);
    // The five paths a level of this name consists of: for "mylevel" they are mylevel.scn,
    // mylevel.grf, mylevel-130.pid, mylevel-130.swp and mylevel.wtd.
    auto levelFiles = [&](const std::string& name) {
        return std::vector<fs::path>{data / (name + ".scn"), data / (name + ".grf"), data / (name + "-130.pid"),
                                     data / (name + "-130.swp"), data / (name + ".wtd")};
    };
    // Status 0 alone is not enough here: the output is also searched for the three words that mark
    // a message, in the capitals the tool prints them in.
    auto expectClean = [&](const CliRun& run) {
        EXPECT_EQ(run.status, 0) << run.out << fileText(dir / "err.txt");
        EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("NOTE"), std::string::npos) << run.out;
    };

    CliRun run = runCli("rename " + (data / "demo.scn").string() + " mylevel", dir / "err.txt");
    expectClean(run);
    EXPECT_NE(run.out.find("Copying files to new level name \"mylevel\"...\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("done.\n"), std::string::npos);
    // The rename ends with a verification, so its last line is that of the verify command and a
    // problem in the renamed level would be in the same output.
    EXPECT_TRUE(run.out.ends_with("Finished verification.\n\n")) << run.out;
    // Copying must leave the source level byte for byte as it was shipped.
    for (const std::string& file : demoFiles)
        EXPECT_EQ(fileText(data / file), fileText(demo / file)) << file;
    for (const fs::path& file : levelFiles("mylevel"))
        EXPECT_TRUE(fs::exists(file)) << file;
    // This file is copied unchanged. The other four are only checked for existence, and then
    // together by the verify run.
    EXPECT_EQ(fileText(data / "mylevel.wtd"), fileText(demo / "demo.wtd"));
    expectClean(runCli("verify " + (data / "mylevel.scn").string(), dir / "err.txt"));

    run = runCli("rename --move " + (data / "mylevel.scn").string() + " other", dir / "err.txt");
    expectClean(run);
    EXPECT_NE(run.out.find("Moving files to new level name \"other\"...\n"), std::string::npos) << run.out;
    // After a move no file of the old name may remain; one left behind would be a stray part of a
    // level.
    for (const fs::path& file : levelFiles("mylevel"))
        EXPECT_FALSE(fs::exists(file)) << file;
    expectClean(runCli("verify " + (data / "other.scn").string(), dir / "err.txt"));

    // The demo's files carry the name asked for: a level is never renamed over another.
    run = runCli("rename --move " + (data / "other.scn").string() + " demo", dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.ends_with("Nothing was renamed.\n")) << run.out;
    EXPECT_NE(run.out.find("ERROR: there is already a level \"demo\";"), std::string::npos) << run.out;
    // A refused move must leave both sides alone: the existing level keeps its bytes, and the
    // source files are still in place.
    for (const std::string& file : demoFiles)
        EXPECT_EQ(fileText(data / file), fileText(demo / file)) << file;
    for (const fs::path& file : levelFiles("other"))
        EXPECT_TRUE(fs::exists(file)) << file;

    // A name that is no plain file name is refused before anything is read.
    run = runCli("rename " + (data / "other.scn").string() + " ../elsewhere", dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("ERROR: cannot rename the level to \"../elsewhere\": the name holds a path separator.\n"),
              std::string::npos)
        << run.out;
    // The level lies in dir/data, so ../elsewhere would have put its files directly in dir. This
    // is where a wrongly accepted name would show.
    EXPECT_FALSE(fs::exists(dir / "elsewhere.scn"));
}

TEST_F(PondrelCli, InspectModelsWithTheirCompanionFiles)
{
    // A text model of the block version, with its value file.
    std::ofstream(dir / "log.tpm") << "fileinfo\n{\n    formatversion = 1.0.2\n}\nmesh Log\n{\n    v = 0, 0, 0\n"
                                      "    v = 1, 0, 0\n    v = 0, 1, 0\n    t = 0, 0\n    n = 0, 0, 1\n"
                                      "    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\ninstance Log01\n{\n    mesh = Log\n}\n";
    // The command names only log.tpm; the values are found by the shared stem, log.values.txt. A
    // different stem would leave the mesh without the Class value checked below.
    std::ofstream(dir / "log.values.txt") << "group Log = { string Class = \"CInstance\" }\n";
    CliRun run = runCli("inspect " + (dir / "log.tpm").string(), dir / "err.txt");
    ASSERT_EQ(run.status, 0) << fileText(dir / "err.txt");
    json model = json::parse(run.out);
    // Asserted because the lines below index the first mesh.
    ASSERT_EQ(model["meshes"].size(), 1u);
    EXPECT_EQ(model["meshes"][0]["name"], "Log");
    EXPECT_EQ(model["meshes"][0]["values"]["children"][0]["value"], "CInstance");
    EXPECT_EQ(model["instances"][0]["mesh"], "Log");

    // The sectioned version.
    std::ofstream(dir / "old.tpm") << "[file info]\nfileversion = \"0.21\"\n[objects]\no = \"Ball\" , sphere\n";
    run = runCli("inspect --summary " + (dir / "old.tpm").string(), dir / "err.txt");
    // Only the status is checked: the point is that the sectioned format is recognised and read.
    EXPECT_EQ(run.status, 0) << fileText(dir / "err.txt");

    // A 3DS file whose chunk runs past the end of the file is refused before it is read.
    const unsigned char broken[] = {0x4D, 0x4D, 0x40, 0x00, 0x00, 0x00, 0x3D, 0x3D, 0x06, 0x00};
    std::ofstream(dir / "broken.3ds", std::ios::binary).write(reinterpret_cast<const char*>(broken), sizeof broken);
    run = runCli("inspect " + (dir / "broken.3ds").string(), dir / "err.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::string errors = fileText(dir / "err.txt");
    // Two messages are expected, the reader's own with the place of the refusal and then the
    // tool's general one. The byte number is left out of the search.
    EXPECT_NE(errors.find("ERROR: 3DS file \"" + (dir / "broken.3ds").string() + "\" refused at byte "),
              std::string::npos) << errors;
    EXPECT_NE(errors.find("pondrel-cli: cannot read '" + (dir / "broken.3ds").string() + "'"), std::string::npos);

    // A glTF whose JSON ends halfway: Assimp's refusal, in the words of its reading process.
    std::ofstream(dir / "cut.gltf") << R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attri)";
    run = runCli("inspect " + (dir / "cut.gltf").string(), dir / "err.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(fileText(dir / "err.txt").find("ERROR: could not read model file \"" + (dir / "cut.gltf").string() + "\": "),
              std::string::npos)
        << fileText(dir / "err.txt");

    // A missing model gives status 1 with inspect, whereas import below answers the same mistake
    // with 2.
    run = runCli("inspect " + (dir / "missing.tpm").string(), dir / "err.txt");
    EXPECT_EQ(run.status, 1);
}


// ---- import: the README's walk-through on a copy of the demo level, and the exit statuses.

class PondrelCliImport : public PondrelCli {
protected:
    // Gives each test its own copy of the demo level, so that imports can change it freely. The
    // base class goes first because the copy is made inside its dir. copy_file fails on a folder,
    // so the demo folder may hold plain files only.
    void SetUp() override
    {
        PondrelCli::SetUp();
        level = dir / "level";
        fs::create_directories(level);
        for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
            fs::copy_file(entry.path(), level / entry.path().filename());
        scn = (level / "demo.scn").string();
        // The option starts with a space so that the tests can append it directly to a command.
        base = " --base " + std::string(PONDREL_SHARE);
    }
    // Joins the level's four files into one string, so that a single comparison tells whether a
    // command changed one of them. The separator marks where each file ends, so bytes that moved
    // from one file into the next still show. The .wtd file and the backups are not included.
    std::string levelBytes() const
    {
        std::string bytes;
        for (const char* file : {"demo.scn", "demo.grf", "demo-130.pid", "demo-130.swp"})
            bytes += fileText(level / file) + "|";
        return bytes;
    }
    fs::path level;
    std::string scn, base;
    const std::string models = (fs::path(PONDREL_EXAMPLES) / "models").string();
};

// The stump is in the older text format: its NOTE counts, as every NOTE does, so the import saves
// only with --force and ends with 1; the saved level verifies clean.
TEST_F(PondrelCliImport, TheSampleModelsImportIntoTheDemoLevelWhichThenVerifiesClean)
{
    // Taken before the first import, to show that the cancelled save left the level untouched. The
    // second import then starts from the same level, which its count of new meshes depends on.
    const std::string before = levelBytes();
    CliRun run = runCli("import " + scn + " --directory " + models + base, dir / "err.txt");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("NOTE: Found a '[' in the first line of the file, assuming it is the old file format.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Save level canceled.\n"), std::string::npos) << run.out;
    EXPECT_EQ(levelBytes(), before);

    run = runCli("import " + scn + " --directory " + models + " --force" + base, dir / "err.txt");
    EXPECT_EQ(run.status, 1) << run.out << fileText(dir / "err.txt");
    // The barrel, the stump and its trigger, and the glTF lantern; the demo keeps its crate.
    EXPECT_NE(run.out.find("Added 4 new meshes, replaced 0 meshes, skipped 1 existing meshes.\n"), std::string::npos);
    EXPECT_NE(run.out.find("Added 3 new textures, replaced 0 textures, skipped 0 existing textures.\n"), std::string::npos);
    EXPECT_NE(run.out.find("done.\n"), std::string::npos);
    // The question is still written to standard error with --force, which answers it instead of
    // suppressing it.
    EXPECT_EQ(fileText(dir / "err.txt"),
              "[Confirm Save Level]\nThe level may not behave as expected. Please review the messages window.\n\nDo "
              "you want to continue with level save?\n");
    // The status 1 above came from a message about a model file. The saved level has to pass on
    // its own, without a message of any of the three kinds.
    run = runCli("verify " + scn + base, dir / "err.txt");
    EXPECT_EQ(run.status, 0);
    for (const char* problem : {"ERROR", "WARNING", "NOTE"})
        EXPECT_EQ(run.out.find(problem), std::string::npos) << run.out;
    SceneFile scene;
    // Reads the saved scene directly, to show that the model was also placed as an instance and
    // not only added as a mesh.
    ASSERT_TRUE(SceneReader(nullptr).read(scene, level / "demo.grf"));
    EXPECT_TRUE(std::any_of(scene.instances.begin(), scene.instances.end(),
                            [](const auto& instance) { return instance->name == "Barrel"; }));
}

TEST_F(PondrelCliImport, ProblemsSaveNothingWithoutForceAndUnreadableInputsGiveStatus2)
{
    // The crate's texture is not beside the copy of the model: a WARNING.
    fs::copy_file(fs::path(models) / "crate.tpm", dir / "box.tpm");
    // The companion file is renamed along with the model, because the two belong together by their
    // stem.
    fs::copy_file(fs::path(models) / "crate.values.txt", dir / "box.values.txt");
    const std::string before = levelBytes();
    const std::string box = (dir / "box.tpm").string();
    // The demo level already has this model's mesh; without --replace-meshes it would be skipped
    // as existing.
    CliRun run = runCli("import " + scn + " " + box + " --replace-meshes" + base, dir / "err.txt");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("WARNING: could not find \"crate.bmp\""), std::string::npos) << run.out;
    EXPECT_EQ(levelBytes(), before);

    run = runCli("import " + scn + " " + box + " --replace-meshes --force" + base, dir / "err.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("done.\n"), std::string::npos);
    // Status 1 does not mean that nothing was saved: with --force the problem is still reported by
    // the status, but the level has changed.
    EXPECT_NE(levelBytes(), before);

    run = runCli("import " + scn + " " + (dir / "missing.tpm").string() + base, dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    // The whole text is compared, so the missing model must be the only thing reported on standard
    // error.
    EXPECT_EQ(fileText(dir / "err.txt"), "pondrel-cli: cannot open the model '" + (dir / "missing.tpm").string() +
                                             "': No such file or directory\n");
    // Here the model exists and the level does not, which gives the same status 2.
    run = runCli("import " + (dir / "nothing.scn").string() + " " + box + base, dir / "err.txt");
    EXPECT_EQ(run.status, 2);
}

TEST_F(PondrelCliImport, UpdateSwpWithNothingToAddWritesNothing)
{
    // The demo level's index holds every texture its meshes name: each is skipped.
    const std::string before = levelBytes();
    CliRun run = runCli("update-swp " + scn + " " + models + base, dir / "err.txt");
    // Having nothing to add is a success, not an error, and the level is not even written again
    // with the same contents.
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Added 0 new textures, replaced 0 textures, skipped 6 existing textures.\n\nNo new "
                           "textures to add to level.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(levelBytes(), before);

    run = runCli("update-swp " + scn + " " + (dir / "nowhere").string() + base, dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(fileText(dir / "err.txt"), "pondrel-cli: cannot open the texture folder '" + (dir / "nowhere").string() +
                                             "': No such file or directory\n");
}

// In the demo level, a model with parts: an instance named after its mesh, whose values name
// other instances; and an instance whose mesh no instance is named after.
void pickDemoInstances(const SceneFile& demo, std::string& withParts, std::string& withoutBase)
{
    // Tells whether the level has an instance of exactly this name.
    auto named = [&demo](const std::string& name) {
        return std::any_of(demo.instances.begin(), demo.instances.end(),
                           [&name](const auto& instance) { return instance->name == name; });
    };
    // One pass picks the first match of each kind. An empty string means not found yet, so the
    // caller must pass both strings empty, and must check that neither is still empty afterwards.
    for (const auto& instance : demo.instances) {
        const Mesh& mesh = *instance->mesh;
        if (!named(mesh.name) && withoutBase.empty())
            withoutBase = instance->name;
        // Only an instance that bears the name of its mesh can be the base of a model, and a mesh
        // without values names no parts.
        if (instance->name != mesh.name || !mesh.values || !withParts.empty())
            continue;
        for (const auto& value : mesh.values->children) {
            // A string that names the instance itself is no part. For an instance Door on mesh
            // Door, a value "Handle" makes it the choice if an instance Handle exists. Only the
            // direct children are looked at, not nested groups.
            if (value->kind == ValueType::String && value->text != instance->name && named(value->text))
                withParts = instance->name;
        }
    }
}

TEST_F(PondrelCli, ExtractWritesTheModelOfAnInstanceAndSaysByItsStatusWhatWentWrong)
{
    const fs::path demoDir = fs::path(PONDREL_EXAMPLES) / "demo";
    const fs::path base = dir / "base";
    const fs::path data = dir / "data";
    fs::create_directories(base);
    fs::create_directories(data);
    std::ofstream(base / "Pondrel.ignoretextures.txt") << "% none\n";
    std::ofstream(base / "Pondrel.knownvalues.txt") << "Class\n";
    for (const char* file : {"demo.scn", "demo.grf", "demo-130.pid", "demo-130.swp"})
        fs::copy_file(demoDir / file, data / file);
    SceneFile demo;
    ASSERT_TRUE(SceneReader(nullptr).read(demo, data / "demo.grf"));
    std::string withParts, withoutBase;
    pickDemoInstances(demo, withParts, withoutBase);
    // These guard against a change of the demo level: without both kinds of instance the commands
    // below would run with an empty name and test something else.
    ASSERT_FALSE(withParts.empty());
    ASSERT_FALSE(withoutBase.empty());
    const std::string levelBytes = fileText(data / "demo.grf");
    // Ends in a space, so that the instance name and further options can simply be appended.
    const std::string extract = "extract --base " + base.string() + " " + (data / "demo.scn").string() + " ";

    // By default the model goes to the base folder, named after the instance.
    CliRun run = runCli(extract + withParts, dir / "err.txt");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Model to export: \"" + withParts + "\"\nLoading level...\n"), std::string::npos) << run.out;
    const fs::path written = base / (withParts + ".grf");
    // The full tail is compared, so the extraction may print no message between the start of the
    // writing and "done."
    EXPECT_TRUE(run.out.ends_with("Writing grf to: \"" + written.string() + "\"\nSaving: '" + written.string() +
                                  "'\nWriting name table\nWriting meshes\nWriting values\nWriting instances\ndone.\n"))
        << run.out;
    EXPECT_EQ(fileText(dir / "err.txt"), "");
    SceneFile model;
    ASSERT_TRUE(SceneReader(nullptr).read(model, written));
    // More than one instance shows that the parts came along with the base, not just the model
    // asked for.
    ASSERT_GT(model.instances.size(), 1u);
    // The base instance must be the first in the file, and it is moved to the origin whatever its
    // place in the level.
    EXPECT_EQ(model.instances.front()->name, withParts);
    EXPECT_EQ(model.instances.front()->position, (Vec3{0, 0, 0}));

    // --output names another folder.
    fs::create_directories(dir / "models");
    run = runCli(extract + withParts + " --output " + (dir / "models").string(), dir / "err.txt");
    EXPECT_EQ(run.status, 0) << run.out;
    // The two files must be identical byte for byte, so neither the folder nor the time of writing
    // may end up in them.
    EXPECT_EQ(fileText(dir / "models" / (withParts + ".grf")), fileText(written));

    // Status 1: the two message boxes, on standard error.
    run = runCli(extract + withoutBase, dir / "err.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.ends_with("failed.\n")) << run.out;
    EXPECT_EQ(fileText(dir / "err.txt"), "[Pondrel]\nCould not find base instance.\n");
    run = runCli(extract + "Nobody", dir / "err.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fileText(dir / "err.txt"), "[Pondrel]\nCould not find instance with that name.\n");

    // Status 2: a name that is no file name, a level that cannot be chosen, a folder that is not there.
    run = runCli(extract + "../" + withParts, dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    // The name is echoed and refused at once; there is no "Loading level..." line, so the level
    // was not opened for it.
    EXPECT_EQ(run.out, "Model to export: \"../" + withParts + "\"\nERROR: \"../" + withParts +
                           "\" cannot be used as a file name: the name holds a path separator.\n");
    run = runCli(extract + withParts + " --output " + (dir / "missing").string(), dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    // A missing output folder is reported as a failed write, and "done." must not follow it.
    EXPECT_NE(run.out.find("ERROR: could not write"), std::string::npos) << run.out;
    EXPECT_FALSE(run.out.ends_with("done.\n"));
    run = runCli("extract --base " + base.string() + " " + (data / "none.scn").string() + " " + withParts,
                 dir / "err.txt");
    EXPECT_EQ(run.status, 2);

    EXPECT_EQ(fileText(data / "demo.grf"), levelBytes);  // the level is only read
    // The refused name, taken from the base folder, would have led to this path directly in dir.
    EXPECT_FALSE(fs::exists(dir / (withParts + ".grf")));
}

TEST_F(PondrelCliImport, BackupsListTheSavesAndUndoPutsTheLastBack)
{
    // Three of the level's files; demo-130.swp is left out because an undo does not take the
    // import's textures out of the pages.
    auto wholeFiles = [this] {
        return fileText(level / "demo.scn") + fileText(level / "demo.grf") + fileText(level / "demo-130.pid");
    };
    const std::string before = wholeFiles();
    CliRun run = runCli("backups " + scn + base, dir / "err.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.ends_with("  none\n")) << run.out;
    // An undo without a save to go back to ends with 1, not with the 2 of an undo that is blocked.
    EXPECT_EQ(runCli("undo " + scn + base, dir / "err.txt").status, 1);

    const std::string barrel = (fs::path(models) / "barrel.3ds").string();
    // The barrel causes no message, so it is saved without --force. That save makes backup 1, on
    // which the rest of the test depends.
    ASSERT_EQ(runCli("import " + scn + " " + barrel + base, dir / "err.txt").status, 0);
    run = runCli("backups " + scn + base, dir / "err.txt");
    EXPECT_NE(run.out.find("  1  "), std::string::npos) << run.out;
    // A backup is labelled with the action and the path of the model, exactly as given on the
    // command line.
    EXPECT_NE(run.out.find("  Import File: " + barrel), std::string::npos) << run.out;

    run = runCli("undo " + scn + base, dir / "err.txt");
    EXPECT_EQ(run.status, 0) << run.out;
    // The pages keep the import's textures (nothing uses them now); the other files are as before.
    EXPECT_TRUE(wholeFiles() == before);
    run = runCli("backups " + scn + base, dir / "err.txt");
    // The undo makes a backup of its own before it changes the files, so the state it replaced is
    // listed as number 2.
    EXPECT_NE(run.out.find("  2  "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Undo: the files before going back to backup 1"), std::string::npos) << run.out;

    // An undo note that names no backup: an undo may have stopped half done, so neither an import
    // nor an undo changes anything until the note is seen to.
    std::ofstream(level / "demo.pondrel-backups" / "undo-in-progress") << "what?";
    // Both commands must stop on the note. The level was already restored above, so its bytes can
    // again be compared with those from the start.
    for (const std::string& command : {"import " + scn + " " + barrel, "undo " + scn}) {
        run = runCli(command + base, dir / "err.txt");
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_NE(run.out.find("ERROR: an interrupted undo of this level could not be completed: its note \""),
                  std::string::npos)
            << run.out;
        // The absence of this line shows that the commands stop at the note before they read the
        // level.
        EXPECT_EQ(run.out.find("Loading level"), std::string::npos) << run.out;
        EXPECT_TRUE(wholeFiles() == before);
    }
}

// A mesh of 60,000 triangles from a model site: split by default, one mesh within both of the
// game's limits with --over-limits simplify, its outline (4 x 6 x 8 metres) kept within 1%.
TEST_F(PondrelCliImport, OverLimitsSimplifyMakesOneMeshWithinTheLimits)
{
    const fs::path statueDir = dir / "statue";
    fs::create_directories(statueDir);
    ASSERT_TRUE(demo::writeGltf(statueDir, "statue", test::statueModel()));
    // A picture of 2 x 2 pixels with 4 bytes each, hence the 16 bytes of value 200.
    test::writeFile(statueDir / "statue.png", demo::pngFile(2, 2, std::vector<std::uint8_t>(16, 200)));
    const std::string statue = (statueDir / "statue.gltf").string();
    // The dry run leaves the level for the next import. With at most 2048 triangles in a mesh, 29
    // parts hold 59,392 and are too few for 60,000, so 30 are needed.
    CliRun run = runCli("import " + scn + " " + statue + " --dry-run" + base, dir / "err.txt");
    EXPECT_NE(run.out.find("60000 triangles, more than a mesh of the game can hold (6144 and 2048): split into statue_1 "
                           "to statue_30.\n"),
              std::string::npos)
        << run.out;

    run = runCli("import " + scn + " " + statue + " --over-limits simplify --force" + base, dir / "err.txt");
    EXPECT_EQ(run.status, 1) << run.out << fileText(dir / "err.txt");  // the NOTE
    EXPECT_NE(run.out.find("60000 triangles, more than a mesh of the game can hold (6144 and 2048): simplified to "),
              std::string::npos)
        << run.out;
    SceneFile scene;
    ASSERT_TRUE(SceneReader(nullptr).read(scene, level / "demo.grf"));
    // Searched by the start of the name, since the instance may carry a suffix; the mesh must be
    // named exactly "statue", without the number a split part would have.
    const auto placed = std::find_if(scene.instances.begin(), scene.instances.end(),
                                     [](const auto& instance) { return instance->name.starts_with("statue"); });
    ASSERT_NE(placed, scene.instances.end());
    const Mesh& mesh = *(*placed)->mesh;
    EXPECT_EQ(mesh.name, "statue");
    EXPECT_LE(mesh.faces.size(), 2048u);
    EXPECT_LE(mesh.positions.size(), 6144u);
    // The bounds start out reversed and far apart, so the first vertex replaces both. A mesh
    // without vertices would leave them reversed, and the sizes below could not match.
    Vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (const Vec3& p : mesh.positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    std::array<float, 3> sides{high.x - low.x, high.y - low.y, high.z - low.z};
    // The vertices are stored without the scale of the instance, so it has to be applied to get
    // the size in the level: a side of 3 at scale 2 measures 6.
    for (float& side : sides)
        side *= (*placed)->scale;
    // Sorted so that the check does not depend on which axis each side of the statue ends up on
    // after the import.
    std::sort(sides.begin(), sides.end());
    EXPECT_NEAR(sides[0], 4.0f, 0.04f);
    EXPECT_NEAR(sides[1], 6.0f, 0.06f);
    EXPECT_NEAR(sides[2], 8.0f, 0.08f);
}

// A model named without a folder is in the current one, with its textures and companion files.
TEST_F(PondrelCliImport, AModelNamedWithoutItsFolderFindsItsTextures)
{
    // The last argument is the folder the tool runs in. The paths in scn and base are resolved
    // from there too, so they have to be absolute.
    const CliRun run = runCli("import " + scn + " barrel.3ds" + base, dir / "err.txt", models);
    EXPECT_EQ(run.status, 0) << run.out << fileText(dir / "err.txt");
    // A texture that is not found gives a WARNING, so its absence, with one new texture added,
    // shows that the picture was found beside the model.
    EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Added 1 new textures"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace pondrel
