/*
 * Checks the panel arithmetic on plain values, without building a widget. An input's attributes
 * decide its row kind, a list of rows becomes frames in bottom-left coordinates, and those frames
 * convert to Qt's top-left geometry and back; colour codes are looked up from the effect's name.
 * Rows stack upwards from 18, each adding its own step, followed by 55 for the fades and 12 + 29
 * for the title block. The two flags given to layoutPanel switch the fades and the title block on.
 */
#include <gtest/gtest.h>

#include "panels/PanelLayout.h"
#include "platform/image/FilterAttributes.h"

using namespace PanelLayout;

namespace {

InputRow slider(bool heading = false)
{
    InputRow row;
    row.kind = InputRow::Slider;
    row.hasHeading = heading;
    return row;
}

// The component count decides how many fields share the row and where they start.
InputRow vector(int n)
{
    InputRow row;
    row.kind = InputRow::Vector;
    row.components = n;
    return row;
}

} // namespace

TEST(PanelLayout, PanelsWithoutInputs)
{
    // With no rows the fades start at 18 and the title 12 above them: 18 + 55 + 12 = 85, and 29
    // more makes 114.
    const PanelFrames complete = layoutPanel({}, true, true);
    EXPECT_EQ(complete.height, 114);
    EXPECT_EQ(complete.fadeInField, QRectF(63, 22, 100, 22)); // the fade row at y 18
    EXPECT_EQ(complete.fadeOutField, QRectF(188, 22, 100, 22));
    EXPECT_EQ(complete.fadeInLabel, QRectF(63, 50, 100, 17));
    EXPECT_EQ(complete.fadeOutLabel, QRectF(188, 50, 100, 17));
    EXPECT_EQ(complete.title, QRectF(75, 85, 200, 17));
    EXPECT_EQ(complete.removeButton, QRectF(276, 92, 70, 19));
    EXPECT_EQ(complete.pauseButton, QRectF(276, 72, 70, 19));

    // Dropping the fades takes out exactly their 55, so the title moves down from 85 to 30 and the
    // height from 114 to 59.
    const PanelFrames fadeless = layoutPanel({}, false, true);
    EXPECT_EQ(fadeless.height, 59);
    EXPECT_FALSE(fadeless.hasFades);
    EXPECT_EQ(fadeless.title, QRectF(75, 30, 200, 17));

    // Without the title and buttons the panel ends where the rows end.
    EXPECT_EQ(layoutPanel({slider()}, true, false).height, 18 + 50 + 55);
}

TEST(PanelLayout, RowsStackUpwardsFromTheFirstInput)
{
    InputRow angle = slider();
    angle.circular = true;
    InputRow color;
    color.kind = InputRow::Color;
    // The four rows start at 18, 68, 118 and 168, and the fades at 218. The angle and colour rows
    // take the same step of 50 as a slider, though their controls are placed differently within
    // it.
    const PanelFrames f = layoutPanel({slider(), angle, color, slider()}, true, true);
    ASSERT_EQ(f.rows.size(), 4);
    EXPECT_EQ(f.rows[0].control, QRectF(29, 18, 230, 21));
    EXPECT_EQ(f.rows[0].field, QRectF(269, 18, 60, 22));
    EXPECT_EQ(f.rows[0].label, QRectF(44, 45, 200, 17));
    // The angle row: a circular slider, its field where a linear slider's field would be.
    EXPECT_EQ(f.rows[1].control, QRectF(130, 65, 28, 30));
    EXPECT_EQ(f.rows[1].field, QRectF(269, 68, 60, 22));
    EXPECT_EQ(f.rows[1].label, QRectF(44, 100, 200, 17));
    // The colour well sits 3 above its row's start at 118, whereas the dial sits 3 below its own.
    EXPECT_EQ(f.rows[2].control, QRectF(155, 121, 40, 18));
    EXPECT_EQ(f.rows[2].label, QRectF(75, 145, 200, 17));
    EXPECT_EQ(f.rows[3].control.y(), 168);
    EXPECT_EQ(f.fadeInField.y(), 218 + 4);
    EXPECT_EQ(f.height, 218 + 55 + 12 + 29);
}

TEST(PanelLayout, AHeadingSitsSixtyAboveItsRowAndTheNextRowStarts93Higher)
{
    const PanelFrames f = layoutPanel({slider(true), slider()}, true, true);
    ASSERT_TRUE(f.rows[0].heading.has_value());
    EXPECT_EQ(*f.rows[0].heading, QRectF(75, 78, 200, 17));
    EXPECT_FALSE(f.rows[1].heading.has_value());
    // The second row has no heading itself; it moves to 111 because the heading of the row below
    // needs the room.
    EXPECT_EQ(f.rows[1].control.y(), 18 + 93);
}

TEST(PanelLayout, VectorRowsByComponentCount)
{
    const struct
    {
        int components;
        QList<double> xs;
    } cases[] = {{2, {90, 180}}, {3, {50, 145, 240}}, {4, {40, 110, 180, 250}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.components);
        // The slider after the vector makes the vector's step of 78 visible. That step is the same
        // for two, three or four components; only the horizontal spacing changes, to 90, 95 and
        // 70.
        const PanelFrames f = layoutPanel({vector(c.components), slider()}, false, false);
        const RowFrames &row = f.rows[0];
        ASSERT_EQ(row.vectorFields.size(), c.components);
        for (int i = 0; i < c.components; ++i) {
            EXPECT_EQ(row.vectorFields[i], QRectF(c.xs[i], 18, 60, 22));
            EXPECT_EQ(row.vectorLabels[i], QRectF(c.xs[i], 46, 60, 17));
        }
        EXPECT_EQ(row.label, QRectF(75, 18 + 51, 200, 17));
        EXPECT_EQ(f.rows[1].control.y(), 18 + 78);
    }
}

TEST(PanelLayout, TheMusicSpeedIsEditedByAWiderFieldAlone)
{
    InputRow speed = slider();
    speed.fieldOnly = true;
    // The row still starts at 18: the field is raised by 6 to 24 and the label by 37 to 55.
    const RowFrames row = layoutPanel({speed}, false, true).rows[0];
    EXPECT_EQ(row.field, QRectF(125, 24, 100, 22));
    EXPECT_EQ(row.label, QRectF(74, 55, 200, 17));
}

TEST(PanelLayout, RowKindsFromAttributes)
{
    // A null argument leaves its key out of the map altogether, which is how the cases with only a
    // class are made.
    auto attrs = [](const char *type, const char *cls) {
        QVariantMap m;
        if (type)
            m.insert(QString::fromLatin1(kCIAttributeType), QString::fromLatin1(type));
        if (cls)
            m.insert(QString::fromLatin1(kCIAttributeClass), QString::fromLatin1(cls));
        return m;
    };
    const struct
    {
        QVariantMap attributes;
        std::optional<InputRow::Kind> kind;
        bool circular;
        int components;
    } cases[] = {
        {attrs(kCIAttributeTypeScalar, kClassNumber), InputRow::Slider, false, 0},
        {attrs(kCIAttributeTypeDistance, kClassNumber), InputRow::Slider, false, 0},
        {attrs(kCIAttributeTypeAngle, kClassNumber), InputRow::Slider, true, 0},
        {attrs(kCIAttributeTypeColor, kClassColor), InputRow::Color, false, 0},
        {attrs(nullptr, kClassColor), InputRow::Color, false, 0},
        {attrs(kCIAttributeTypePosition, kClassVector), InputRow::Vector, false, 2},
        {attrs(kCIAttributeTypePosition3, kClassVector), InputRow::Vector, false, 3},
        {attrs(kCIAttributeTypeRectangle, kClassVector), InputRow::Vector, false, 4},
        {attrs(kCIAttributeTypeOffset, kClassVector), std::nullopt, false, 0},
        {attrs(kCIAttributeTypeCount, kClassNumber), std::nullopt, false, 0},
        {attrs(kCIAttributeTypeBoolean, kClassNumber), std::nullopt, false, 0},
        {attrs(kCIAttributeTypeImage, kClassImage), std::nullopt, false, 0},
        {attrs(nullptr, kClassString), std::nullopt, false, 0},
        {attrs(nullptr, kClassNumber), std::nullopt, false, 0},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(i++);
        const std::optional<InputRow> row = rowForAttributes(c.attributes);
        // Whether a row exists is settled before its details are read. A colour class is enough
        // without a type, but a number class alone gives no row, and an angle is a slider marked
        // circular and not a kind of its own.
        ASSERT_EQ(row.has_value(), c.kind.has_value());
        if (!row)
            continue;
        EXPECT_EQ(row->kind, *c.kind);
        EXPECT_EQ(row->circular, c.circular);
        EXPECT_EQ(row->components, c.components);
    }
    // The group name alone turns an ordinary slider row into one with a heading.
    QVariantMap grouped = attrs(kCIAttributeTypeScalar, kClassNumber);
    grouped.insert(QString::fromLatin1(kParameterGroup), QStringLiteral("Bass Boost"));
    EXPECT_TRUE(rowForAttributes(grouped)->hasHeading);
}

TEST(PanelLayout, PanelColourCodesAndTheirLabelColours)
{
    const struct
    {
        const char *name;
        qint64 panel, heading, title;
    } cases[] = {
        {"MusicFilter", 1, 2, 2},          {"HighlightShadowRed", 1, 2, 2},   {"OmbrelAudioFilter", 2, 4, 4},
        {"MaskedVariableBlurFilter", 3, 3, 3}, {"HighlightShadowGreen", 3, 3, 3}, {"CompositingFilter", 4, 5, 1},
        {"BlendFilter", 4, 5, 1},          {"MaskFilter", 4, 5, 1},           {"LUTFilter", 4, 5, 1},
        {"DObjectFilter", 4, 5, 1},        {"DepthOfFieldFilter", 5, 6, 6},   {"HighlightShadowBlue", 6, 7, 7},
        {"CIColorControls", 0, 1, 1},      {"musicfilter", 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Heading and title codes come from the panel code, not from the name. They differ only
        // for panel code 4, which gives 5 and 1. Names match by exact case, so "musicfilter" falls
        // back to code 0.
        const qint64 code = panelColorCodeForName(QString::fromLatin1(c.name));
        EXPECT_EQ(code, c.panel);
        EXPECT_EQ(headingLabelCodeForPanelCode(code), c.heading);
        EXPECT_EQ(titleLabelCodeForPanelCode(code), c.title);
    }
}

TEST(PanelLayout, FramesTurnIntoTopLeftGeometryAndBack)
{
    // In a panel of height 114 the "Remove" button (y 92, height 19) is 3 from the top.
    EXPECT_EQ(widgetGeometry(QRectF(276, 92, 70, 19), 114), QRect(276, 3, 70, 19));
    // The same subtraction undoes itself: 114 - 3 - 19 = 92.
    EXPECT_EQ(panelFrame(QRect(276, 3, 70, 19), 114), QRectF(276, 92, 70, 19));
}
