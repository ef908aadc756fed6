#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

// Bindings of a view's property to a controller's property, on Qt's property system: the
// view's property takes the controller's value when bound and follows each change the
// controller announces through its property's NOTIFY signal ("enabled" of a control,
// "acceptsMouseInputEvents" of our views, "floatValue" … to `viewControlsEnabled` …).
//
// A view property holds at most one binding; binding it again replaces the old one. The
// binding goes away with the view or the controller. Values are converted to the view
// property's type; a value that does not convert leaves the view property as it is.
// Main thread only.
class Binding
{
public:
    struct Info
    {
        QPointer<QObject> controller;
        QByteArray controllerProperty;
        bool isValid() const { return !controller.isNull(); }
    };

    // False, and nothing bound, when the view property is missing or read-only, or the
    // controller property is missing, unreadable or has no NOTIFY signal.
    static bool bind(QObject *view, const char *viewProperty, QObject *controller, const char *controllerProperty);
    static void unbind(QObject *view, const char *viewProperty);
    static bool hasBinding(const QObject *view, const char *viewProperty);
    // The controller and its property behind a binding; invalid when there is none.
    static Info infoForBinding(const QObject *view, const char *viewProperty);
};
