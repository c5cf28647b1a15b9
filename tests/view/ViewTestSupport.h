#pragma once
// What the tests of the view share: the one QGuiApplication of the program (drawing without a
// display, as pondrel-cli render does) and small levels made into views.

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>

#include "level/SceneReader.h"
#include "support/Files.h"
#include "view/LevelView.h"
#include "view/OffscreenPicture.h"
#include "SmallLevels.h"

namespace pondrel::test {

// Made once and never destroyed: the program ends with it, after the tests. Destroyed among the
// static objects at exit, it would tear down the EGL platform after parts of it are gone.
inline void ensureGuiApplication()
{
    if (QGuiApplication::instance() != nullptr)
        return;
    prepareHeadlessOpenGl();
    static int argc = 1;
    static char name[] = "view_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

inline std::unique_ptr<LevelView> viewOf(const SmallLevel& level)
{
    TemporaryFolder folder;
    SceneFile scene;
    SceneReader reader(nullptr);
    const std::vector<std::uint8_t> grf = level.grf();
    writeFile(folder.path() / "small.grf", grf);
    EXPECT_EQ(reader.read(scene, folder.path() / "small.grf").message(), "");
    TextureDatabase db;
    EXPECT_EQ(db.readPidBytes(SmallLevel::pid()).message(), "");
    return std::make_unique<LevelView>(scene, db, SmallLevel::swp(), "small");
}

// The view drawn into a picture, as pondrel-cli render draws it.
inline QImage pictureOf(LevelView& view, int width, int height)
{
    ensureGuiApplication();
    Result<QImage> rendered = renderPicture(view, width, height, 4);
    EXPECT_EQ(rendered.message(), "");
    QImage picture = rendered ? std::move(rendered).value() : QImage();
    if (const char* keep = std::getenv("PONDREL_KEEP_PICTURES"))
        picture.save(QString::fromStdString(std::string(keep) + "/" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png"));
    return picture;
}

}  // namespace pondrel::test
