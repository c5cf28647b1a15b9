// The View Level window on a display (CTest runs this program under Xvfb): the demo level drawn
// by the real view through the window's OpenGL widget, and a click on a pillar naming it. Without
// an OpenGL context the tests are skipped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QOpenGLContext>

#include <cstdlib>

#include "level/SceneReader.h"
#include "faces/qt/LevelViewCanvas.h"
#include "faces/qt/LevelViewWindow.h"
#include "view/LevelView.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<LevelView> demoView(std::unique_ptr<SceneFile>& scene)
{
    const fs::path demo = fs::path(PONDREL_EXAMPLES) / "demo";
    scene = std::make_unique<SceneFile>();
    EXPECT_TRUE(SceneReader(nullptr).read(*scene, demo / "demo.grf"));
    TextureDatabase db;
    std::vector<std::uint8_t> swp;
    std::string note;
    readViewTextures(demo / "demo-130.pid", demo / "demo-130.swp", db, swp, note);
    EXPECT_EQ(note, "");
    return std::make_unique<LevelView>(*scene, db, swp, "demo");
}

QVector3D positionOf(const SceneFile& scene, const std::string& name)
{
    for (const auto& instance : scene.instances)
        if (instance->name == name)
            return {instance->position.x, instance->position.y, instance->position.z};
    ADD_FAILURE() << "no instance " << name;
    return {};
}

TEST(LevelViewOnADisplay, DrawsTheDemoAndNamesThePillarClicked)
{
    QOpenGLContext probe;
    if (!probe.create())
        GTEST_SKIP() << "no OpenGL context on this display";
    std::unique_ptr<SceneFile> scene;
    std::unique_ptr<LevelView> owned = demoView(scene);
    LevelView& view = *owned;
    view.setViewAngle(ViewAngle::Top);
    qt::LevelViewWindow window(std::move(owned));
    window.resize(900, 700);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!window.canvas().isValid() && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(window.canvas().isValid());
    const QImage picture = window.canvas().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(window.canvas().failure(), "");

    const auto pixel = [&](const QVector3D& point) {
        const std::optional<QPointF> at =
            view.camera().pixelOf(point, picture.width(), picture.height(), view.scene().allBounds());
        EXPECT_TRUE(at.has_value());
        return at ? *at : QPointF();
    };
    const QPointF player = pixel(positionOf(*scene, "Player"));
    EXPECT_NEAR(QColor::fromRgb(picture.pixel(player.toPoint())).hue(), 307, 12);

    // A click on the top of a pillar (the picture's pixels are the widget's device pixels).
    const QPointF crate = pixel(positionOf(*scene, "Pillar-1") + QVector3D(0, 0, 256)) / window.canvas().devicePixelRatioF();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, crate, window.canvas().mapToGlobal(crate), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window.canvas(), &event);
    }
    EXPECT_EQ(window.pickedText().toStdString(), "Instance Pillar-1   mesh Pillar   class CInstance   at (768, 768, 0)");
    // The screenshot of docs/: the picked pillar tinted, seen from the south-east.
    if (const char* keep = std::getenv("PONDREL_KEEP_PICTURES")) {
        view.setViewAngle(ViewAngle::Iso);
        window.grab().save(QString::fromUtf8(keep) + "/view-level-window.png");
    }
}

}  // namespace
}  // namespace pondrel

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
