#pragma once

#include <memory>

#include "model/capabilities/PanelEffectHooks.h"
#include "platform/image/Filter.h"

class Detector;

// "Face Detector": inside a soft round area over each face the window's face detector finds
// (opaque to two thirds of r = "Size" · the face's smaller side, gone at r), the frame as it
// came in is given the saturation, the monochrome tint, the bulge and the blur; faces are
// treated in the detector's order, each from the unprocessed frame over the result so far.
// With both "Frame Size" and "Border Width" above 0 a white square frame of width
// "Border Width" · r is drawn round each face. Without a detector, with every input neutral
// or when the frame cannot be looked at, the frame passes as it is. The detector is the
// window's, held weakly.
class FaceDetector : public Filter, public FaceDetectingFilter
{
    Q_OBJECT
public:
    FaceDetector();
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    std::shared_ptr<Detector> detector() const { return m_detector.lock(); }
    void setDetector(const std::shared_ptr<Detector> &detector) override { m_detector = detector; }

private:
    std::weak_ptr<Detector> m_detector;
};
