#include "view/OffscreenPicture.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QtGlobal>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace pondrel {
namespace {

void setIfUnset(const char* name, const char* value) { ::setenv(name, value, 0); }

QtMessageHandler previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && previousHandler != nullptr)
        previousHandler(type, context, message);
}

bool usable(const QOpenGLContext& context)
{
    const QSurfaceFormat format = context.format();
    return context.isOpenGLES() ? format.majorVersion() >= 3 : format.version() >= qMakePair(3, 3);
}

// A context the view can draw with: the platform's default first (OpenGL ES 3 with EGL), then
// desktop OpenGL 3.3 core (GLX gives an old version by default).
Result<std::unique_ptr<QOpenGLContext>> makeContext()
{
    QSurfaceFormat plain;
    plain.setDepthBufferSize(24);
    QSurfaceFormat core = plain;
    core.setVersion(3, 3);
    core.setProfile(QSurfaceFormat::CoreProfile);
    for (const QSurfaceFormat& format : {plain, core}) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (context->create() && usable(*context))
            return context;
    }
    return Error("no OpenGL context can be made (OpenGL 3.3 or OpenGL ES 3.0 is needed; without a display, Mesa's "
                 "EGL and its software renderer, package libgl1-mesa-dri, draw the picture)");
}

// Whether EGL can open its default display (with EGL_PLATFORM set, Mesa's surfaceless one). Qt's
// EGL platform ends the process when it cannot, so the library is asked first, loaded for the
// question (and kept: Qt's platform loads the same library right after).
bool eglDisplayOpens()
{
    void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (egl == nullptr)
        return false;
    using GetDisplay = void* (*)(void*);
    using Initialize = unsigned (*)(void*, int*, int*);
    using Terminate = unsigned (*)(void*);
    const auto getDisplay = reinterpret_cast<GetDisplay>(::dlsym(egl, "eglGetDisplay"));
    const auto initialize = reinterpret_cast<Initialize>(::dlsym(egl, "eglInitialize"));
    const auto terminate = reinterpret_cast<Terminate>(::dlsym(egl, "eglTerminate"));
    bool opens = false;
    if (getDisplay != nullptr && initialize != nullptr && terminate != nullptr) {
        void* display = getDisplay(nullptr);  // EGL_DEFAULT_DISPLAY
        int major = 0, minor = 0;
        opens = display != nullptr && initialize(display, &major, &minor) != 0;
        if (opens)
            terminate(display);
    }
    return opens;
}

}  // namespace

void prepareHeadlessOpenGl()
{
    const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
    const bool eglPlatformChosen = std::getenv("EGL_PLATFORM") != nullptr;
    if (!platformChosen)
        ::setenv("EGL_PLATFORM", "surfaceless", 0);
    if (!platformChosen && !eglDisplayOpens()) {
        // Without EGL, Qt's off-screen platform: OpenGL through GLX when there is a display;
        // without one the picture says that no context can be made.
        if (!eglPlatformChosen)
            ::unsetenv("EGL_PLATFORM");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!platformChosen) {
        ::setenv("QT_QPA_PLATFORM", "eglfs", 1);
        // Qt's EGL platform without a device of its own: no framebuffer device, no input
        // devices, and the terminal's keyboard left alone.
        setIfUnset("QT_QPA_EGLFS_INTEGRATION", "none");
        setIfUnset("QT_QPA_EGLFS_FB", "/dev/null");
        setIfUnset("QT_QPA_EGLFS_DISABLE_INPUT", "1");
        setIfUnset("QT_QPA_ENABLE_TERMINAL_KEYBOARD", "1");
        setIfUnset("QT_QPA_EGLFS_HIDECURSOR", "1");
        setIfUnset("QT_QPA_EGLFS_WIDTH", "1024");
        setIfUnset("QT_QPA_EGLFS_HEIGHT", "768");
        setIfUnset("QT_QPA_EGLFS_PHYSICAL_WIDTH", "270");
        setIfUnset("QT_QPA_EGLFS_PHYSICAL_HEIGHT", "200");
    }
    previousHandler = qInstallMessageHandler(quietHandler);
}

Result<QImage> renderPicture(LevelView& view, int width, int height, int samples)
{
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return Error("a picture is 1 to " + std::to_string(kMaxPictureSide) + " pixels a side");
    Result<std::unique_ptr<QOpenGLContext>> made = makeContext();
    if (!made)
        return made.error();
    const std::unique_ptr<QOpenGLContext> context = std::move(made).value();
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!context->makeCurrent(&surface))
        return Error("the OpenGL context cannot be made current");
    QImage picture;
    std::optional<Error> failed;
    {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        format.setSamples(samples > 1 ? samples : 0);
        QOpenGLFramebufferObject framebuffer(width, height, format);
        const Result<> initialised = framebuffer.isValid() ? view.initialise() : Result<>();
        if (!framebuffer.isValid()) {
            failed = Error("no framebuffer of " + std::to_string(width) + " x " + std::to_string(height) + " can be made");
        } else if (!initialised) {
            failed = initialised.error();
        } else {
            framebuffer.bind();
            view.draw(width, height);
            context->functions()->glFinish();
            picture = framebuffer.toImage().convertToFormat(QImage::Format_RGB32);
            framebuffer.release();
            view.release();
            if (picture.isNull())
                failed = Error("the picture cannot be read back");
        }
    }
    context->doneCurrent();
    if (failed)
        return *failed;
    return picture;
}

}  // namespace pondrel
