#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "platform/image/Filter.h"

// An effect's values for one frame, evaluated from the chain at the frame's time (its
// keyframes' values, held or blended) and held by the render for that frame alone: the
// preview and the export render with them and write none of them into the effect, its
// entry or its panel. What is empty here is the effect's own.
//
// The inputs reach the effect through its readers (Filter::FrameScope); the rest is what
// an effect keeps outside its inputs and reads through current() while it renders: its
// start point and the point its position pad gives (the placed effects), its text. The
// fades stand in for its entry's in the frame's mix.
struct EffectFrameValues
{
    QVariantMap inputs;
    std::optional<QPointF> startPoint;
    std::optional<QPointF> padPoint;
    // Fade-in and fade-out, percent of the effect's duration.
    std::optional<QList<double>> fades;
    std::optional<QString> text;

    bool isEmpty() const
    {
        return inputs.isEmpty() && !startPoint && !padPoint && !fades && !text;
    }
    // Whether the frame places the effect elsewhere than it stands.
    bool placesEffect() const { return startPoint || padPoint; }

    // While it lives, the reads of `effect` made on this thread take `values`: its inputs
    // through the effect's readers, the rest through current(). Scopes close in the reverse
    // order of opening; `values` must outlive the scope.
    class Scope
    {
    public:
        Scope(const Filter &effect, const EffectFrameValues &values);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Filter::FrameScope m_inputs;
        const EffectFrameValues *m_outer;
    };

    // The values of the effect being rendered on this thread: null outside a render.
    static const EffectFrameValues *current();
};
