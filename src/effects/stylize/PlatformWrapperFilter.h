#pragma once

#include <QStringList>

#include "platform/image/Filter.h"

// Nine effects that each put one built-in filter behind the effect interface: pointillize,
// kaleidoscope, gloom, bloom, crystallize, op tile, dot screen, Gaussian blur and pixellate.
// They offer part of the built-in's inputs with the built-in's own attributes: never the
// pattern's centre, which is fixed at the middle of the frame, and, where the built-in
// turns by an angle, an angle of their own in degrees (0 to 360) that they convert at each
// render. They render the built-in on the frame extended by its edge pixels and crop the
// result back to the frame, so that blurs and patterns neither fade nor darken at the
// borders and the frame keeps its size.
//
// Pixel-sized inputs (radius, width, scale) apply in pixels of the frame the effect gets;
// nothing scales them to the preview, so a smaller preview frame looks coarser than the
// exported one.
class PlatformWrapperFilter : public Filter
{
    Q_OBJECT
public:
    // How the own angle reaches the built-in, in radians.
    enum class AngleRule {
        None,
        // degrees × π / −180: a positive angle turns clockwise.
        Clockwise,
        // (degrees − 180) × π / 180, the subtraction in single precision.
        HalfTurnBack,
    };

    struct Member
    {
        const char *className;
        const char *displayName;          // registered
        const char *attributeDisplayName; // what the panel names the effect
        const char *builtin;
        QStringList inputKeys;
        bool centred;
        AngleRule angle;
    };
    static const QList<Member> &members();
    static void registerWrappers();

    explicit PlatformWrapperFilter(const Member &member);

    QStringList inputKeys() const override { return m_member.inputKeys; }
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The built-in's angle for `degrees` under `rule`.
    static double builtinAngle(AngleRule rule, double degrees);

private:
    Member m_member;
};
