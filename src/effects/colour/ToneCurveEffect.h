#pragma once

#include "platform/image/Filter.h"

#include <QPointer>

#include <functional>

// What the four tone curves share: five curve points "inputPoint0" … "inputPoint4"
// (vectors (x, y), fractions 0–1; the identity curve by default) and the curve control the
// effect owns. The control is an interface object of the window's shell, which this library
// cannot make itself: the shell installs a maker once (setToneCurveViewMaker), and every
// curve made through makeToneCurve (ToneCurveClasses.h) gets a 200 × 200 control from it.
class ToneCurveEffect : public Filter {
    Q_OBJECT
public:
    ~ToneCurveEffect() override;

    // The points' dictionaries plus the filter name and the display name ("Tone Curve",
    // "Tone Curve - Red" …): these classes are not registered, so the registry gives none.
    QVariantMap customAttributes() const override;

    using ToneCurveViewMaker = std::function<QObject *()>;
    static void setToneCurveViewMaker(ToneCurveViewMaker maker);

    // The effect's curve control (null until made). The effect deletes it when it goes,
    // unless a panel has taken it as a child by then.
    QObject *toneCurveView() const { return m_toneCurveView; }
    void setToneCurveView(QObject *view);
    // Makes the control through the installed maker.
    void makeToneCurveView();

protected:
    ToneCurveEffect(const QString &className);
    // A "CIToneCurve" with the effect's points.
    std::unique_ptr<Filter> makeToneCurve() const;

private:
    QPointer<QObject> m_toneCurveView;
};
