#pragma once

#include <QStringList>
#include <QUrl>

class QObject;

// The media well of the 3D-object effect's panel as the effect reads it: the 3D file it
// holds, empty when it holds none (a picture dropped into it clears it).
class SceneObjectWell
{
public:
    virtual ~SceneObjectWell() = default;
    virtual QUrl object3DURL() const = 0;
};

// The 3D-object effect's panel extras: its two menus, made anew at every call (the effect
// keeps neither), and the panel's well, which the effect holds and reads as it renders.
class SceneObjectPanelFilter
{
public:
    virtual ~SceneObjectPanelFilter() = default;
    // "Light": the light types by "inputSelectedLight".
    virtual QStringList createLightMenu() const = 0;
    // "Compositing Filter": the 29 compositing operations by "inputSelectedFilter".
    virtual QStringList createCompositingMenu() const = 0;
    virtual void setImageView(QObject *well) = 0;
};
