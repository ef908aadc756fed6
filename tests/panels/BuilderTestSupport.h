#pragma once

// A controller with a filter column, effects that stand in for the classes the panel
// builder treats apart, and an object that records the actions the controls send.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QScrollArea>

#include <memory>

#include "app/GLVideoController.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"

namespace buildertest {

// Records every action it receives, by name, with its sender.
class ActionSpy : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void sliderFilter(QObject *sender) { sent.append({"sliderFilter", sender}); }
    Q_INVOKABLE void textFieldFilter(QObject *sender) { sent.append({"textFieldFilter", sender}); }
    Q_INVOKABLE void textFieldVectorFilter(QObject *sender) { sent.append({"textFieldVectorFilter", sender}); }
    Q_INVOKABLE void textFieldTransitionFilter(QObject *sender) { sent.append({"textFieldTransitionFilter", sender}); }
    Q_INVOKABLE void textFieldTrimFilter(QObject *sender) { sent.append({"textFieldTrimFilter", sender}); }
    Q_INVOKABLE void textFieldInputFilter(QObject *sender) { sent.append({"textFieldInputFilter", sender}); }
    Q_INVOKABLE void colorWellFilter(QObject *sender) { sent.append({"colorWellFilter", sender}); }
    Q_INVOKABLE void popUpButtonFilter(QObject *sender) { sent.append({"popUpButtonFilter", sender}); }
    Q_INVOKABLE void removeFilterFrom(QObject *sender) { sent.append({"removeFilterFrom", sender}); }

    QList<std::pair<QByteArray, QObject *>> sent;
};

// An effect with one input of every row kind the generic panel knows, plus inputs that get
// no row. Its class is the name it is registered under.
class InputsEffect : public Filter
{
public:
    InputsEffect();
};

// Stands in for the perspective and spot-light effects: records the two size calls.
class FrameSizeEffect : public Filter, public FrameSizeInputFilter
{
public:
    FrameSizeEffect();
    void setupInputForSize(const Size &size) override;
    // Brings the full-size point down to the preview.
    void updateInputForScaling(double scaling) override;
    QList<Size> sizes;
    QList<double> scalings;
};

class FaceEffect : public Filter, public FaceDetectingFilter
{
public:
    void setDetector(const std::shared_ptr<Detector> &d) override { detector = d; }
    std::shared_ptr<Detector> detector;
};

class TiltShiftEffect : public Filter, public TiltShiftLayerFilter, public TiltShiftLayerOwner
{
public:
    TiltShiftEffect();
    ~TiltShiftEffect() override;
    void updateTiltShiftLayerWithView(QWidget *view, const Size &frameSize, bool applyValues) override;
    QWidget *tiltShiftLayer() const override { return layer.data(); }
    QPointer<QWidget> layer;
    QWidget *updatedView = nullptr;
    Size updatedSize;
    std::optional<bool> appliedValues;
};

// Registers the fakes once: "PanelTestInputs" (InputsEffect, display name "Panel Test
// Inputs"), "PanelTestPerspective" (a PerspectiveTransform), "PanelTestFaces" (a
// FaceDetector), "PanelTestTiltShift" (a TiltShiftFilter).
void registerPanelTestEffects();

class BuilderController : public GLVideoController
{
public:
    BuilderController();
    ~BuilderController() override;

    UndoManager *undoManager() const override { return m_undo.get(); }
    MediaTime keyFrameCurrentTime() const override { return MediaTime::makeWithSeconds(now, 600); }
    void panelMediaWellImageDidChange(QObject *well) override { wellImages.append(well); }

    // Puts a built panel at the bottom of the column, as adding an effect does.
    void placeInColumn(QWidget *panel);
    QWidget *documentView() const { return column->widget(); }

    double now = 0;
    QList<QObject *> wellImages;
    std::unique_ptr<QScrollArea> column;
    std::unique_ptr<QWidget> video;

private:
    std::unique_ptr<UndoManager> m_undo;
};

} // namespace buildertest
