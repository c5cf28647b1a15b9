// Pictures of small hand-made levels, compared with the expected pictures of
// tests/fixtures/view/ within a tolerance (see the README there for the command that makes them),
// and single pixels checked against the colours the level's files give.

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "LevelGenerator.h"
#include "ViewTestSupport.h"
#include "view/SceneRenderer.h"

namespace pondrel {
namespace {

using test::SmallInstance;
using test::SmallLevel;
using test::SmallMesh;
using test::SmallTexture;
using test::smallTextureName;

constexpr int kWidth = 160, kHeight = 120;
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

SmallMesh checker(const std::string& name) { return {name, 100, smallTextureName(SmallTexture::Checker)}; }

struct PictureCase {
    std::string label;
    SmallLevel level;
    ViewAngle angle = ViewAngle::Top;
    std::vector<std::string> highlight;
    bool showHidden = false;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.label; }


std::vector<PictureCase> pictureCases()
{
    std::vector<PictureCase> cases;
    auto add = [&](std::string label, std::vector<SmallMesh> meshes, std::vector<SmallInstance> instances) -> PictureCase& {
        PictureCase c;
        c.label = std::move(label);
        c.level.meshes = std::move(meshes);
        c.level.instances = std::move(instances);
        cases.push_back(std::move(c));
        return cases.back();
    };
    // The checker as stored: red north-west, green north-east, blue south-west, white south-east.
    add("TexturedQuad", {checker("Quad")}, {{"Quad", "Quad", {}, {}, 1}});
    // A quarter turn about the vertical axis, anticlockwise seen from above: red goes south-west.
    add("QuarterTurn", {checker("Quad")}, {{"Quad", "Quad", {}, {0, 0, kQuarterTurn}, 1}});
    // Half the size beside the whole.
    add("Scaled", {checker("Quad")}, {{"Quad-1", "Quad", {-150, 0, 0}, {}, 1}, {"Quad-2", "Quad", {150, 0, 0}, {}, 0.5f}});
    // Collision geometry (the first geometry encoding) between two shown quads: not drawn...
    const std::vector<SmallMesh> withWall{checker("Quad"), {"Wall", 100, "", 1}};
    const std::vector<SmallInstance> wallPlaced{
        {"Quad-1", "Quad", {-250, 0, 0}, {}, 1}, {"Wall", "Wall", {0, 0, 0}, {}, 1}, {"Quad-2", "Quad", {250, 0, 0}, {}, 1}};
    add("HiddenCollision", withWall, wallPlaced);
    // ... unless asked for, then pale.
    add("CollisionShown", withWall, wallPlaced).showHidden = true;
    // The highlighted quad tinted, the other dimmed.
    add("Highlighted", {checker("Quad")}, {{"Quad-1", "Quad", {-150, 0, 0}, {}, 1}, {"Quad-2", "Quad", {150, 0, 0}, {}, 1}})
        .highlight = {"Quad-2"};
    // The landmarks, seen from the side and above: the sky's dome, the terrain placement's frame
    // and the player start's pole, each at its instance.
    PictureCase& landmarks = add("Landmarks",
                                 {checker("Ground"), {"Sky", 20, "", 2, "CSky"}, {"Terrain", 20, "", 2, "TerrainPlacement", true},
                                  {"Player", 20, "", 2, "Player", true}},
                                 {{"Ground", "Ground", {}, {}, 2},
                                  {"Sky", "Sky", {-100, 100, 0}, {}, 1},
                                  {"Terrain", "Terrain", {100, 100, 0}, {}, 1},
                                  {"Player", "Player", {0, -100, 0}, {}, 1}});
    landmarks.angle = ViewAngle::Iso;
    return cases;
}

std::filesystem::path expectedPicture(const std::string& label)
{
    return std::filesystem::path(PONDREL_FIXTURES) / "view" / (label + ".png");
}

// How far two pictures are apart: the mean difference of a channel, and the share of pixels
// where some channel differs by more than 48 (edges that the rasteriser places a pixel apart).
struct Difference {
    double mean = 0;
    double farPixels = 0;
};

Difference differenceOf(const QImage& a, const QImage& b)
{
    Difference d;
    double sum = 0;
    std::size_t far = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)), db = std::abs(qBlue(p) - qBlue(q));
            sum += dr + dg + db;
            far += std::max({dr, dg, db}) > 48 ? 1 : 0;
        }
    }
    const double pixels = static_cast<double>(a.width()) * a.height();
    d.mean = sum / (3 * pixels);
    d.farPixels = static_cast<double>(far) / pixels;
    return d;
}

// The picture drawn is the expected picture `label` within the tolerance; with
// PONDREL_UPDATE_PICTURES set, it becomes the expected picture instead.
void expectLikeThePicture(const QImage& picture, const std::string& label)
{
    ASSERT_FALSE(picture.isNull());
    const std::filesystem::path expected = expectedPicture(label);
    if (std::getenv("PONDREL_UPDATE_PICTURES") != nullptr) {
        ASSERT_TRUE(picture.save(QString::fromStdString(expected.string()), "PNG")) << expected;
        GTEST_SKIP() << "wrote " << expected;
    }
    const QImage wanted(QString::fromStdString(expected.string()));
    ASSERT_FALSE(wanted.isNull()) << "no expected picture " << expected;
    ASSERT_EQ(wanted.size(), picture.size());
    const Difference d = differenceOf(picture, wanted.convertToFormat(QImage::Format_RGB32));
    const std::string actual = (std::filesystem::temp_directory_path() / (label + ".png")).string();
    if (d.mean > 1.5 || d.farPixels > 0.005)
        picture.save(QString::fromStdString(actual), "PNG");
    EXPECT_LE(d.mean, 1.5) << "the picture drawn is in " << actual;
    EXPECT_LE(d.farPixels, 0.005) << "the picture drawn is in " << actual;
}

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, MatchTheExpectedPicture)
{
    const PictureCase& c = GetParam();
    const auto view = test::viewOf(c.level);
    EXPECT_TRUE(view->highlight(c.highlight).empty());
    view->setViewAngle(c.angle);
    view->setShowHidden(c.showHidden);
    expectLikeThePicture(test::pictureOf(*view, kWidth, kHeight), c.label);
}

// A large generated level (2,000 meshes, 10,000 instances over 16 km) from above: most instances
// are a few pixels here, drawn as boxes in their meshes' mean colours, the larger ones with a level
// of detail. Drawn in full detail the picture differs only inside those few pixels, where the
// texture's pattern becomes its mean colour (a mean difference of 3 of 255, in 1.6% of the pixels
// by more than 48).
TEST(LargePictures, AGeneratedLevelFromAbove)
{
    SceneFile scene;
    LevelShape shape;
    shape.meshCount = 2000;
    shape.instanceCount = 10000;
    generateLevel(scene, shape);
    TextureDatabase db;
    db.entries = smallTextureRecords(scene);
    TexturePalette warm;
    for (std::uint32_t i = 0; i < 256; ++i)
        warm.colours.push_back(i << 16 | (i * 3 / 4) << 8 | i / 2);
    db.palettes.push_back(warm);
    for (TextureEntry& entry : db.entries)
        entry.paletteIndex = 0;
    std::vector<std::uint8_t> pages(kSwpPageSize, 0);
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i] = static_cast<std::uint8_t>((i * 7 + i / 512 * 13) & 0xFF);
    LevelView view(scene, db, std::move(pages), "large");
    view.setViewAngle(ViewAngle::Top);
    const QImage picture = test::pictureOf(view, 320, 240);
    const FrameCounts& drawn = view.renderer().lastFrame();
    EXPECT_GT(drawn.boxes, 1000u);
    // Every instance of a mesh the game draws is drawn or culled; the others are collision geometry.
    std::size_t shown = 0;
    for (const auto& instance : scene.instances)
        shown += instance->mesh->geometryKind == 2 ? 1 : 0;
    EXPECT_EQ(drawn.instances + drawn.boxes + drawn.culled, shown);
    expectLikeThePicture(picture, "LargeLevelFromAbove");
}

INSTANTIATE_TEST_SUITE_P(SmallLevels, Pictures, ::testing::ValuesIn(pictureCases()),
                         [](const auto& testCase) { return testCase.param.label; });

// ---- single pixels ----

QRgb pixelAt(const QImage& picture, const LevelView& view, const QVector3D& point)
{
    const std::optional<QPointF> at = view.camera().pixelOf(point, picture.width(), picture.height(), view.scene().allBounds());
    EXPECT_TRUE(at.has_value());
    if (!at)
        return 0;
    return picture.pixel(static_cast<int>(at->x()), static_cast<int>(at->y()));
}

void expectColour(QRgb pixel, int red, int green, int blue, int tolerance)
{
    EXPECT_NEAR(qRed(pixel), red, tolerance) << std::hex << pixel;
    EXPECT_NEAR(qGreen(pixel), green, tolerance) << std::hex << pixel;
    EXPECT_NEAR(qBlue(pixel), blue, tolerance) << std::hex << pixel;
}

// Seen from above: a face looking up, lit as the view lights it.
const float kUpLight = lightOn(QVector3D(0, 0, 1));

TEST(PicturePixels, AnInstanceShowsItsMeshTextureColourAtItsPlace)
{
    SmallLevel level;
    level.meshes = {{"Solid", 40, smallTextureName(SmallTexture::Solid)}, checker("Quad")};
    level.instances = {{"Quad", "Quad", {-200, 0, 0}, {}, 1}, {"Solid", "Solid", {150, 80, 0}, {0, 0, 0.4f}, 1.5f}};
    const auto view = test::viewOf(level);
    view->setViewAngle(ViewAngle::Top);
    const QImage picture = test::pictureOf(*view, 320, 240);
    const auto& [r, g, b] = test::kSolidRgb;
    expectColour(pixelAt(picture, *view, {150, 80, 0}), static_cast<int>(r * kUpLight), static_cast<int>(g * kUpLight),
                 static_cast<int>(b * kUpLight), 4);
    // The checker's south-east quarter is white.
    expectColour(pixelAt(picture, *view, {-150, -50, 0}), static_cast<int>(240 * kUpLight), static_cast<int>(240 * kUpLight),
                 static_cast<int>(240 * kUpLight), 4);
}

TEST(PicturePixels, AMeshWithoutTextureShowsItsColour)
{
    SmallLevel level;
    level.meshes = {{"Plain", 100, "", 2, "", false, 200, 100, 50}};
    level.instances = {{"Plain", "Plain", {10, 20, 0}, {}, 1}};
    const auto view = test::viewOf(level);
    view->setViewAngle(ViewAngle::Top);
    const QImage picture = test::pictureOf(*view, kWidth, kHeight);
    expectColour(pixelAt(picture, *view, {10, 20, 0}), static_cast<int>(200 * kUpLight), static_cast<int>(100 * kUpLight),
                 static_cast<int>(50 * kUpLight), 4);
}

// A paletted texture with transparency shows nothing where its pixels are colour 0.
TEST(PicturePixels, TransparentTexelsShowWhatLiesBehind)
{
    SmallLevel level;
    level.meshes = {{"Clear", 50, smallTextureName(SmallTexture::Clear)}, {"Floor", 200, "", 2, "", false, 10, 200, 10}};
    level.instances = {{"Floor", "Floor", {0, 0, 0}, {}, 1}, {"Clear", "Clear", {0, 0, 50}, {}, 1}};
    const auto view = test::viewOf(level);
    view->setViewAngle(ViewAngle::Top);
    const QImage picture = test::pictureOf(*view, kWidth, kHeight);
    expectColour(pixelAt(picture, *view, {0, 0, 50}), static_cast<int>(10 * kUpLight), static_cast<int>(200 * kUpLight),
                 static_cast<int>(10 * kUpLight), 4);
}

// The demo level seen from above: the player start's mark, a crate's wood and the grass can be
// told apart at their places.
TEST(PicturePixels, TheDemoShowsItsPlayerStartCratesAndGround)
{
    SceneFile scene;
    ASSERT_TRUE(SceneReader(nullptr).read(scene, std::filesystem::path(PONDREL_EXAMPLES) / "demo" / "demo.grf"));
    TextureDatabase db;
    std::vector<std::uint8_t> swp;
    std::string note;
    readViewTextures(std::filesystem::path(PONDREL_EXAMPLES) / "demo" / "demo-130.pid",
                     std::filesystem::path(PONDREL_EXAMPLES) / "demo" / "demo-130.swp", db, swp, note);
    ASSERT_EQ(note, "");
    LevelView view(scene, db, swp, "demo");
    EXPECT_EQ(view.texturesFound(), view.texturesNamed());
    view.setViewAngle(ViewAngle::Top);
    const QImage picture = test::pictureOf(view, 800, 600);
    auto positionOf = [&](const std::string& name) {
        for (const auto& instance : scene.instances)
            if (instance->name == name)
                return QVector3D(instance->position.x, instance->position.y, instance->position.z);
        ADD_FAILURE() << "no instance " << name;
        return QVector3D();
    };
    const QColor player = QColor::fromRgb(pixelAt(picture, view, positionOf("Player")));
    EXPECT_NEAR(player.hue(), 307, 12) << player.name().toStdString();  // magenta
    const QColor crate = QColor::fromRgb(pixelAt(picture, view, positionOf("Crate-1") + QVector3D(0, 0, 64)));
    EXPECT_NEAR(crate.hue(), 25, 15) << crate.name().toStdString();  // brown wood
    const QColor grass = QColor::fromRgb(pixelAt(picture, view, QVector3D(-1500, 1500, 0)));
    EXPECT_NEAR(grass.hue(), 95, 25) << grass.name().toStdString();
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// The view the desktop program opens before a save: the highlighted models framed and tinted,
// the level's textures read from its files.
TEST(LevelViewOfTheProgram, FramesAndTintsTheHighlightedModels)
{
    test::TemporaryFolder folder;
    SmallLevel level;
    level.meshes = {{"Solid", 40, smallTextureName(SmallTexture::Solid)}};
    level.instances = {{"Far", "Solid", {-3000, 0, 0}, {}, 1}, {"New", "Solid", {500, 200, 0}, {}, 1}};
    test::writeFile(folder.path() / "small.grf", level.grf());
    test::writeFile(folder.path() / "small-130.pid", SmallLevel::pid());
    test::writeFile(folder.path() / "small-130.swp", SmallLevel::swp());
    SceneFile scene;
    ASSERT_TRUE(SceneReader(nullptr).read(scene, folder.path() / "small.grf"));
    std::string note;
    const auto view = makeLevelView(scene, folder.path() / "small-130.pid", folder.path() / "small-130.swp", "small",
                                     {"New"}, note);
    EXPECT_EQ(note, "");
    EXPECT_EQ(view->texturesFound(), 1u);
    const QImage picture = test::pictureOf(*view, kWidth, kHeight);
    const auto centre = view->camera().pixelOf({500, 200, 0}, kWidth, kHeight, view->scene().allBounds());
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x(), kWidth / 2.0, 1);
    EXPECT_NEAR(centre->y(), kHeight / 2.0, 1);
    // The solid texture's red under the highlight's yellow.
    const QRgb tinted = picture.pixel(kWidth / 2, kHeight / 2);
    EXPECT_GT(qRed(tinted), 200);
    EXPECT_GT(qGreen(tinted), 90);

    const auto untextured = makeLevelView(scene, folder.path() / "none-130.pid", "", "small", {}, note);
    EXPECT_EQ(untextured->texturesFound(), 0u);
    EXPECT_TRUE(note.starts_with("the texture index '")) << note;
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// A hostile level whose instances reach past any sensible size is still drawn (into a picture
// of the background, if nothing fits), without a fault.
TEST(PicturePixels, AnEndlessLevelIsDrawnWithoutFault)
{
    SmallLevel level;
    level.meshes = {checker("Quad")};
    level.instances = {{"Huge", "Quad", {3e38f, -3e38f, 0}, {}, 1e30f}, {"Quad", "Quad", {}, {1e20f, 0, 7}, 1}};
    const auto view = test::viewOf(level);
    for (ViewAngle angle : {ViewAngle::Top, ViewAngle::Iso}) {
        view->setViewAngle(angle);
        EXPECT_FALSE(test::pictureOf(*view, 64, 48).isNull());
    }
}

}  // namespace
}  // namespace pondrel
