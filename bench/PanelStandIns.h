#pragma once

// The parts of an effect's panel that the benches' layer and title effects read: the well
// holding the layer's medium and the position pad, at the centre.

#include "model/capabilities/LayerMediaWell.h"
#include "model/capabilities/PositionPad.h"
#include "platform/media/Asset.h"

#include <QImage>
#include <QObject>

#include <memory>

namespace panelstandins {

// The well of the effect's panel, holding a video as a MediaView holds it; it shows
// `poster` once it holds one.
class Well : public QObject, public LayerMediaWell
{
public:
    QImage poster;
    std::shared_ptr<Asset> asset;
    QImage image() const override { return poster; }
    std::shared_ptr<Asset> mediaAsset() const override { return asset; }
    int mediaType() const override { return 1; }
    QUrl mediaURL() const override { return asset ? asset->URL() : QUrl(); }
    QByteArray mediaBookmarkData() const override { return {}; }
};

// The panel's position pad, at the centre.
class Pad : public QObject, public PositionPad
{
public:
    QPointF mousePoint() const override { return {0.5, 0.5}; }
    void setMousePoint(QPointF) override {}
    void setNeedsDisplay() override {}
};

} // namespace panelstandins
