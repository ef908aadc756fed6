/*
 * Builds a one-effect editing window for tests: a fake effect with a fixed set of inputs, its
 * chain entry, a view and a panel record. addEffect must run first, since recordOf and the
 * header's control helpers use the panel it creates. Tests then edit, and step back and forth
 * through undo and redo, which spin the event loop after each step.
 */
#include "EditTestSupport.h"

#include "platform/image/Color.h"
#include "platform/image/FilterInput.h"
#include "platform/image/Vector.h"
#include "support/TestEnvironment.h"

namespace edittest {

EditEffect::EditEffect(const QString &className)
{
    setName(className);
    declareInputs({
        FilterInput::image(QStringLiteral("inputImage")),
        FilterInput::number(QStringLiteral("inputIntensity"), 1).range(0, 10).slider(0, 10),
        FilterInput::number(QStringLiteral("inputSpeed"), 1).range(0.05, 32).slider(0.05, 32),
        FilterInput::number(QStringLiteral("inputAudioMix"), 0.5).range(0, 1).slider(0, 1),
        FilterInput::number(QStringLiteral("inputSelectedFilter"), 0),
        FilterInput::color(QStringLiteral("inputColor"), QVariant::fromValue(Color(0, 0, 0, 1))),
        FilterInput::vector(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{10, 20, 30})),
    });
    // Five points on a diagonal, inputPoint0 at (0, 0) to inputPoint4 at (1, 1), so each has a
    // different default.
    for (int k = 0; k < 5; ++k)
        declareInput(FilterInput::vector(QStringLiteral("inputPoint%1").arg(k),
                                         QVariant::fromValue(Vector::withXY(k * 0.25, k * 0.25))));
}

EditController::EditController() = default;

EditController::~EditController()
{
    // The steps name the window as their target: drop them while it is whole.
    undoManager()->removeAllActions();
    // Deletes the controls parented to the view too, while the panel record and the effect still
    // exist.
    m_view.reset();
}

std::shared_ptr<EditEffect> EditController::addEffect(const QString &className)
{
    m_effect = std::make_shared<EditEffect>(className);
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = m_effect;
    m_chain.setEntries({entry}, ChainChange::EntriesChange::Added);
    // A second call destroys the previous view with its controls; the older panel record stays in
    // the list, its QPointer now null.
    m_view = std::make_unique<FilterView>();
    m_panel = std::make_shared<FilterPanelRecord>();
    m_panel->filters = {entry};
    panels.panelRecords().append({QPointer<QWidget>(m_view.get()), m_panel});
    // Read last, so that renders already counted during the setup above are left out of renders().
    m_rendersBefore = PanelWindow::renders();
    return m_effect;
}

FilterControlRecordRef EditController::recordOf(const QObject *control) const
{
    // Needs a live control: a null argument would match the first record whose control has been
    // destroyed.
    for (const auto &[object, record] : m_panel->objects) {
        if (object.data() == control)
            return record;
    }
    return {};
}

void EditController::undo()
{
    undoManager()->undo();
    testenv::spin();
}

void EditController::redo()
{
    undoManager()->redo();
    testenv::spin();
}

int EditController::undoCount()
{
    // Lets the event loop close a step that is still open before the walk starts.
    testenv::spin();
    int count = 0;
    // Count by walking the stack down and back up again.
    while (undoManager()->canUndo()) {
        undoManager()->undo();
        ++count;
    }
    // Redoes exactly as many steps as were undone, not all that can be redone: with three steps of
    // which the test has undone one, count is 2 and that one stays undone.
    for (int k = 0; k < count; ++k)
        undoManager()->redo();
    testenv::spin();
    return count;
}

} // namespace edittest
