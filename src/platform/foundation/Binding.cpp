/*
 * Keeps a view's property equal to a controller's by hanging a small link object on the view as a
 * child. Binding looks both properties up by name, connects the controller's NOTIFY signal to the
 * link's update slot and copies the first value at once. No separate table of bindings exists:
 * lookup, removal and queries all search the view's children for the link.
 */
#include "platform/foundation/Binding.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace {

// One binding. It is a child of the view, so it dies with the view, and deletes itself
// when the controller goes.
class BindingLink : public QObject
{
    Q_OBJECT

public:
    BindingLink(QObject *view, const QMetaProperty &viewProperty, QObject *controller,
                const QMetaProperty &controllerProperty)
        : QObject(view), m_view(view), m_viewProperty(viewProperty), m_controller(controller),
          m_controllerProperty(controllerProperty)
    {
        setObjectName(QStringLiteral("binding:") + QLatin1String(viewProperty.name()));
    }

    QByteArray viewPropertyName() const { return m_viewProperty.name(); }
    QObject *controller() const { return m_controller; }
    QByteArray controllerPropertyName() const { return m_controllerProperty.name(); }

public slots:
    void update()
    {
        if (!m_view || !m_controller)
            return;
        QVariant value = m_controllerProperty.read(m_controller);
        const QMetaType type = m_viewProperty.metaType();
        // Converts only the local copy: an int 3 becomes 3.0 for a double property, while the text
        // "abc" fails for an int property and the view keeps its value.
        if (value.metaType() != type && !value.convert(type))
            return;
        // Writing only changes keeps a property bound to itself, or a setter that signals
        // every write, from feeding back forever.
        if (m_viewProperty.read(m_view) == value)
            return;
        m_viewProperty.write(m_view, value);
    }

private:
    // Becomes null once the object is destroyed, which update() checks before reading or writing.
    QPointer<QObject> m_view;
    QMetaProperty m_viewProperty;
    QPointer<QObject> m_controller;
    QMetaProperty m_controllerProperty;
};

BindingLink *findLink(const QObject *view, const char *viewProperty)
{
    if (!view || !viewProperty)
        return nullptr;
    const QByteArray name(viewProperty);
    // Looks at direct children only; the cast skips the view's ordinary children.
    for (QObject *child : view->children()) {
        auto *link = qobject_cast<BindingLink *>(child);
        if (link && link->viewPropertyName() == name)
            return link;
    }
    return nullptr;
}

} // namespace

bool Binding::bind(QObject *view, const char *viewProperty, QObject *controller, const char *controllerProperty)
{
    if (!view || !viewProperty || !controller || !controllerProperty)
        return false;
    const QMetaObject *viewMeta = view->metaObject();
    const QMetaObject *controllerMeta = controller->metaObject();
    // Inherited properties are found too; a missing name gives -1.
    const int viewIndex = viewMeta->indexOfProperty(viewProperty);
    const int controllerIndex = controllerMeta->indexOfProperty(controllerProperty);
    if (viewIndex < 0 || controllerIndex < 0)
        return false;
    const QMetaProperty target = viewMeta->property(viewIndex);
    const QMetaProperty source = controllerMeta->property(controllerIndex);
    if (!target.isWritable() || !source.isReadable() || !source.hasNotifySignal())
        return false;

    // Comes after every check, so a refused bind leaves an earlier binding in place.
    unbind(view, viewProperty);
    auto *link = new BindingLink(view, target, controller, source);
    // The signal is known only at run time, so the slot is looked up by signature as well; it must
    // stay a slot named update without arguments.
    const QMetaMethod slot = link->metaObject()->method(link->metaObject()->indexOfSlot("update()"));
    QObject::connect(controller, source.notifySignal(), link, slot);
    // With the link as context, the connection ends when the link is deleted first.
    QObject::connect(controller, &QObject::destroyed, link, [link] { delete link; });
    link->update();
    return true;
}

void Binding::unbind(QObject *view, const char *viewProperty)
{
    // Deleting the link also drops its connections and takes it off the view's children; without a
    // binding this deletes null, which does nothing.
    delete findLink(view, viewProperty);
}

bool Binding::hasBinding(const QObject *view, const char *viewProperty)
{
    return findLink(view, viewProperty) != nullptr;
}

Binding::Info Binding::infoForBinding(const QObject *view, const char *viewProperty)
{
    const BindingLink *link = findLink(view, viewProperty);
    if (!link)
        return {};
    return Info{link->controller(), link->controllerPropertyName()};
}

#include "Binding.moc"
