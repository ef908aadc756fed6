#include <QApplication>
#include <QFileInfo>

#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/SingleInstance.h"
#include "platform/audioout/QAudioSinkOutput.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FreedMemoryTrimmer.h"
#include "render/GLVideoCompositor.h"

int main(int argc, char **argv)
{
    FreedMemoryTrimmer::handLargeFreesBack();
    QApplication app(argc, argv);
    AppIdentity::configureApplication();
    QGuiApplication::setDesktopFileName(AppIdentity::bundleIdentifier());

    // What is left after Qt's own options are the files the shell asks us to open.
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        files << QFileInfo(arguments.at(i)).absoluteFilePath();

    SingleInstance instance(SingleInstance::defaultKey());
    if (!instance.start(files))
        return 0;  // handed to the running program

    // Delayed performs wait while the mouse drags a control, so a slider drag leaves
    // one undo step, not one per intermediate position.
    RunLoop::installTrackingFilter();
    // Players sound through the default device; without one they keep a wall clock.
    installAudioOutput();
    // Compositions with transitions, fades or a working format that needs it name these.
    GLVideoCompositor::registerCompositorClasses();

    AppDelegate delegate;
    Document::installAsDocumentOpener();
    QObject::connect(&instance, &SingleInstance::filesRequested, &delegate,
                     [&delegate](const QStringList &paths) { delegate.applicationOpenFiles(paths); });
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(AppDelegate::hasVisibleWindows()); });
    // Once the user has nothing of the program left before them, it ends.
    QObject::connect(&delegate, &AppDelegate::nothingLeftOpen, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    delegate.launch(files);
    return app.exec();
}
