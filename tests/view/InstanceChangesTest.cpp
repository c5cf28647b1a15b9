// Instances moved, added and removed one at a time, as the arranging of a level changes them:
// the next picture draws them where they now are, culls one moved out of the picture and draws
// it again when it comes back, and the bounds follow.

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "view/SceneRenderer.h"

namespace pondrel {
namespace {

using test::SmallLevel;
using test::SmallTexture;
using test::smallTextureName;

constexpr int kWidth = 160, kHeight = 120;

// Two solid quads side by side, seen from above; the camera stays where the first picture put it.
class InstanceChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        SmallLevel level;
        level.meshes = {{"Solid", 40, smallTextureName(SmallTexture::Solid)}};
        level.instances = {{"Left", "Solid", {-100, 0, 0}, {}, 1}, {"Right", "Solid", {100, 0, 0}, {}, 1}};
        view = test::viewOf(level);
        view->setViewAngle(ViewAngle::Top);
        firstPicture = test::pictureOf(*view, kWidth, kHeight);
    }

    // Draws again, and returns what the frame drew.
    FrameCounts redraw()
    {
        picture = test::pictureOf(*view, kWidth, kHeight);
        return view->renderer().lastFrame();
    }

    // Whether the picture shows a quad (not the background, nor the grid's lines) at `point` of the
    // level, off the axes and the grid's lines.
    bool showsAQuadAt(const QVector3D& point)
    {
        const std::optional<QPointF> at = view->camera().pixelOf(point, kWidth, kHeight, view->scene().allBounds());
        if (!at || at->x() < 0 || at->y() < 0 || at->x() >= kWidth || at->y() >= kHeight)
            return false;
        const QRgb pixel = picture.pixel(static_cast<int>(at->x()), static_cast<int>(at->y()));
        return qRed(pixel) > 150 && qGreen(pixel) < 90;  // the solid texture's red, lit from above
    }

    std::unique_ptr<LevelView> view;
    QImage firstPicture, picture;
};

TEST_F(InstanceChanges, AnInstanceMovedOutOfThePictureIsCulledAndDrawnAgainWhenItComesBack)
{
    ViewScene& scene = view->scene();
    const std::uint64_t before = scene.generation();
    EXPECT_EQ(view->renderer().lastFrame().instances, 2u);

    scene.setPlacement(1, {50000, 0, 0}, {}, 1);
    EXPECT_GT(scene.generation(), before);
    EXPECT_NEAR(scene.instances[1].centre.x(), 50000, 1);
    const FrameCounts away = redraw();
    EXPECT_EQ(away.instances, 1u);
    EXPECT_EQ(away.culled, 1u);
    EXPECT_TRUE(showsAQuadAt({-105, 12, 0}));
    EXPECT_FALSE(showsAQuadAt({105, 12, 0}));

    scene.setPlacement(1, {100, 0, 0}, {}, 1);
    const FrameCounts back = redraw();
    EXPECT_EQ(back.instances, 2u);
    EXPECT_EQ(back.culled, 0u);
    EXPECT_TRUE(showsAQuadAt({105, 12, 0}));
}

TEST_F(InstanceChanges, APlacementThatIsNoNumberLeavesTheInstanceWhereItWas)
{
    ViewScene& scene = view->scene();
    const std::uint64_t before = scene.generation();
    scene.setPlacement(0, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {}, 1);
    scene.setPlacement(7, {0, 0, 0}, {}, 1);  // no such instance
    EXPECT_EQ(scene.generation(), before);
    EXPECT_NEAR(scene.instances[0].position.x(), -100, 1e-3);
    EXPECT_EQ(scene.addInstance("Lost", 0, {0, std::numeric_limits<float>::infinity(), 0}, {}, 1), ViewScene::kNoInstance);
    EXPECT_EQ(scene.addInstance("NoMesh", 5, {}, {}, 1), ViewScene::kNoInstance);
    EXPECT_EQ(scene.instances.size(), 2u);
}

TEST_F(InstanceChanges, AddedAndRemovedInstancesAreDrawnAsTheyNowAre)
{
    ViewScene& scene = view->scene();
    const std::size_t added = scene.addInstance("Middle", 0, {0, 0, 0}, {}, 0.5f);
    ASSERT_EQ(added, 2u);
    EXPECT_NEAR(scene.instances[added].radius, scene.meshes[0].sphereRadius * 0.5f, 1e-3);
    EXPECT_EQ(redraw().instances, 3u);
    EXPECT_TRUE(showsAQuadAt({5, 7, 0}));

    scene.removeInstance(0);  // later instances shift down by one
    ASSERT_EQ(scene.instances.size(), 2u);
    EXPECT_EQ(scene.instances[0].name, "Right");
    EXPECT_EQ(scene.instances[1].name, "Middle");
    EXPECT_EQ(redraw().instances, 2u);
    EXPECT_FALSE(showsAQuadAt({-105, 12, 0}));
    EXPECT_TRUE(showsAQuadAt({105, 12, 0}));
}

}  // namespace
}  // namespace pondrel
