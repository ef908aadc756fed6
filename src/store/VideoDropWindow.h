#pragma once

#include <QByteArray>
#include <QUrl>

// What the drops onto the video view ask of their window: the effects a dropped file becomes
// when the window has clips, and the opening of a window that has none. The window's
// assembly answers it; tests fake it.
class VideoDropWindow
{
public:
    virtual ~VideoDropWindow() = default;

    // An animated picture or second video, a look-up table, a 3D object.
    virtual void addMenuAnimatedCompositingFilter(const QUrl &url) = 0;
    virtual void addMenuLUTFilter(const QUrl &url) = 0;
    virtual void addMenuObject3DFilter(const QUrl &url) = 0;
    // A window without clips opens the medium at `url` as its first, behind the importing
    // sheet; when its set-up fails the window says why and stays empty. `bookmark`, when not
    // empty, becomes the first clip's (a library item's source).
    virtual void openFirstMediumWithURL(const QUrl &url, const QByteArray &bookmark) = 0;
    // A window without clips opens the project file at `url`: its settings, its medium and
    // then its state. When that fails the window says why and stays as it was.
    virtual void openProjectWithURL(const QUrl &url) = 0;
};
