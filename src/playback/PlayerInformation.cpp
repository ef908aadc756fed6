// The information labels' values and texts: the medium's colour-space name, an untitled
// project's settings and the time labels of the playing composition.

#include "playback/PlayerInformation.h"

#include "controls/SliderDoubleValue.h"
#include "model/ClockText.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/media/AVSettings.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerInformationHost.h"

#include <QLabel>
#include <QSlider>
#include <QString>

namespace playerinformation {

// Turns the playback's colour tags, the project's settings and playing times into label texts. The
// static methods name colour spaces and fill an untitled project's labels without an instance; the
// time methods work on the labels and slider given at construction. A slider range and position
// set by setupVideoSliderWithTotalTime is what updateLabelsTimeWithCurrentTime later reads back
// into the playback, so the slider has to be placed first. Lengths come from two sources: the host
// for the ready item, the playback for the composition.
const QString k709 = QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_709_2); // same text for all three
const QString kP2020 = QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_2020);
const QString kP3 = QString::fromLatin1(kCVImageBufferColorPrimaries_P3_D65);
const QString kSmpteC = QString::fromLatin1(kCVImageBufferColorPrimaries_SMPTE_C);
const QString kHLG = QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_2100_HLG);
const QString kPQ = QString::fromLatin1(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ);
const QString kM2020 = QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_2020);
const QString k601 = QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_601_4);

// A rule's name matches an entry equal to it ignoring case; a missing entry matches any
// name; an empty name is "any".
bool matches(const QString &entry, const QString &name)
{
    return name.isEmpty() || entry.isEmpty() || entry.compare(name, Qt::CaseInsensitive) == 0;
}

// A missing tag answers false here, whereas matches() lets a missing tag fit whatever name the
// rule asks for.
bool isPresentAndNot709(const QString &entry)
{
    return !entry.isEmpty() && entry.compare(k709, Qt::CaseInsensitive) != 0;
}

// A label's text; nothing while the window has no such label.
void setText(QLabel *label, const QString &text)
{
    if (label)
        label->setText(text);
}

} // namespace playerinformation

// The playback, settings, mode and host are held by reference and must outlive this object. The
// views are copied, but as QPointers, so a label destroyed in the meantime reads as null and
// setText passes over it.
PlayerInformation::PlayerInformation(PlaybackEngine &playback, const ProjectSettings &settings,
                                     const TimeDisplayMode &mode, PlayerInformationHost &host,
                                     const PlayerInformationViews &views)
    : m_playback(playback), m_settings(settings), m_mode(mode), m_host(host), m_views(views)
{
}

// ---- Colour names -------------------------------------------------------------------------

QString PlayerInformation::colorSpaceNameForIndex(qint64 index)
{
    static const char *names[] = {"Rec. 709",        "Rec. 2020", "Rec. 2020 HLG (HDR)", "Rec. 2020 PQ (HDR)",
                                  "P3D65",           "P3D65 HLG (HDR)", "P3D65 PQ (HDR)"};
    // Indexes count from 1 while the array counts from 0, so index 4 reads names[3], "Rec. 2020 PQ
    // (HDR)". The upper bound is written out by hand and has to follow the array's length if names
    // are added.
    if (index < 1 || index > 7)
        return QStringLiteral("--");
    return QString::fromLatin1(names[index - 1]);
}

QString PlayerInformation::getColorSpaceInfoName(const PlaybackEngine &playback)
{
    using namespace playerinformation;
    QString p, t, m;
    // Without colour properties all three tags stay empty, and since an empty tag matches any
    // name, the first rule already answers "Rec. 709".
    if (playback.colourSetup().colorProperties) {
        p = playback.colourSetup().colorProperties->value(VideoColorPrimariesKey).toString();
        t = playback.colourSetup().colorProperties->value(VideoTransferFunctionKey).toString();
        m = playback.colourSetup().colorProperties->value(VideoYCbCrMatrixKey).toString();
    }
    // Full triples come before the rules with open fields. P3 primaries with HLG and a 2020 matrix
    // miss the full P3 HLG row and reach the one with an open matrix, "P3D65 HLG (HDR)"; if the
    // row that asks for P3 alone stood earlier, it would answer "P3D65" and lose the HDR label.
    struct Rule
    {
        QString p, t, m;
        const char *label;
    };
    // Tried in order; the first that matches names the space. An empty name is "any".
    const Rule rules[] = {
        {k709, k709, k709, "Rec. 709"},
        {kP3, k709, k709, "P3D65"},
        {k709, k709, k601, "Rec. 601"},
        {kSmpteC, k709, k601, "Rec. 601"},
        {kP2020, k709, kM2020, "Rec. 2020"},
        {kP2020, kHLG, kM2020, "Rec. 2020 HLG (HDR)"},
        {kP2020, kPQ, kM2020, "Rec. 2020 PQ (HDR)"},
        {kP3, kHLG, k709, "P3D65 HLG (HDR)"},
        {kP3, kPQ, k709, "P3D65 PQ (HDR)"},
        {kP2020, kHLG, {}, "Rec. 2020 HLG (HDR)"},
        {kP2020, kPQ, {}, "Rec. 2020 PQ (HDR)"},
        {kP3, kHLG, {}, "P3D65 HLG (HDR)"},
        {kP3, kPQ, {}, "P3D65 PQ (HDR)"},
        {kP3, {}, {}, "P3D65"},
        {{}, {}, k601, "Rec. 601"},
    };
    for (const Rule &rule : rules) {
        if (matches(p, rule.p) && matches(t, rule.t) && matches(m, rule.m))
            return QString::fromLatin1(rule.label);
    }
    // Reached only when no rule fits. SMPTE C primaries with PQ and a 2020 matrix give "Generic
    // RGB", as none of the three is missing or 709; 709 primaries with HLG and a 2020 matrix fall
    // through to "Rec. 709".
    if (isPresentAndNot709(p) && isPresentAndNot709(t) && isPresentAndNot709(m))
        return QStringLiteral("Generic RGB");
    return QStringLiteral("Rec. 709");
}

QString PlayerInformation::getColorSpaceInfoNameForUntitledDocument(const ProjectSettings &settings)
{
    // A stored colour space counts only while custom settings are switched on; the flag is checked
    // before the optional value is read.
    if (!settings.preferencesWantsCustomSettings || !settings.preferencesColorSpace)
        return QStringLiteral("--");
    return colorSpaceNameForIndex(qint64(*settings.preferencesColorSpace));
}

void PlayerInformation::setupInfoTextFieldForUntitledDocument(const ProjectSettings &settings, const PlayerInformationViews &views)
{
    const bool custom = settings.preferencesWantsCustomSettings;
    // Both sides must be present and non-zero; a width of 1920 with a height of 0 shows the
    // placeholder, not half a size.
    if (custom && settings.preferencesWidth && settings.preferencesHeight && *settings.preferencesWidth != 0 && *settings.preferencesHeight != 0)
        playerinformation::setText(views.videoInfoTextField, QString::asprintf("%ld x %ld", long(*settings.preferencesWidth), long(*settings.preferencesHeight)));
    else
        playerinformation::setText(views.videoInfoTextField, QStringLiteral("-- x --"));
    if (custom && settings.preferencesFPS && float(*settings.preferencesFPS) > 0)
        playerinformation::setText(views.additionalVideoInfoTextField, QString::asprintf("%.2f fps", *settings.preferencesFPS));
    else
        playerinformation::setText(views.additionalVideoInfoTextField, QStringLiteral("-- fps"));
    if (custom && settings.preferencesColorSpace)
        playerinformation::setText(views.colorSpaceTextField, getColorSpaceInfoNameForUntitledDocument(settings));
}

void PlayerInformation::clearInfoTextFields(const PlayerInformationViews &views)
{
    playerinformation::setText(views.videoInfoTextField, QStringLiteral("-- x --"));
    playerinformation::setText(views.additionalVideoInfoTextField, QStringLiteral("-- fps"));
    playerinformation::setText(views.colorSpaceTextField, QStringLiteral("--"));
}

// ---- Time labels --------------------------------------------------------------------------

void PlayerInformation::updateLabelsTimeWithCurrentTime(const MediaTime &time)
{
    // A zero length means there is no ready item: the labels and the slider's mirror all keep what
    // they had, and the length label is not refreshed either.
    const double D = m_host.duration();
    if (D == 0)
        return;
    // A time that is not numeric counts as the start of the item.
    const double s = time.isNumeric() ? time.seconds() : 0.0;
    if (m_mode.globalTimeIsInMinutes()) {
        // The start label is offset by the composition's start, the end label is the time left in
        // the item. With a start of 5 s, a length of 20 s and a position of 3 s they read 8 s and
        // -17 s.
        playerinformation::setText(m_views.labelStart, clockTextForSeconds(s + m_playback.compositionStartTime()));
        playerinformation::setText(m_views.labelEnd, QStringLiteral("-") + clockTextForSeconds(D - s));
    } else {
        playerinformation::setText(m_views.labelStart, QString::asprintf("%.2f s", s + m_playback.compositionStartTime()));
        playerinformation::setText(m_views.labelEnd, QString::asprintf("-%.2f s", D - s));
    }
    // The mirror takes the slider's own value, not `time`, so it reflects wherever the slider was
    // last placed.
    m_playback.setSliderTime(roundedToSingle(sliderDoubleValue(m_views.videoSlider)));
    updateInfoTimeTextField();
}

void PlayerInformation::updateInfoTimeTextField()
{
    // A duration that is not numeric counts as no selection, and the composition's length then
    // stands on both sides. A selection of 2.5 s in a 10 s composition reads " 2.50 / 10.00 s ".
    const TimeRange range = m_host.currentSelectedTimeRange();
    const double selected = range.duration.isNumeric() ? range.duration.seconds() : 0.0;
    const double C = m_playback.compositionDuration();
    const double left = selected > 0 ? selected : C;
    if (m_mode.globalTimeIsInMinutes())
        playerinformation::setText(m_views.infoTimeTextField, QStringLiteral(" %1 / %2").arg(clockTextForSeconds(left), clockTextForSeconds(C)));
    else
        playerinformation::setText(m_views.infoTimeTextField, QString::asprintf(" %.2f / %.2f s ", left, C));
}

void PlayerInformation::setupLabelsWithStartTime(double startTime, bool update)
{
    // Stored even when `update` is false, so a caller can record the start first and write the
    // labels by another route.
    m_playback.playerState().compositionStartTime = startTime;
    if (!update)
        return;
    // The playback's length is used here, not the host's, so the labels can be written before the
    // item is ready. They show position zero with nothing selected.
    const double D = m_playback.compositionDuration();
    if (m_mode.globalTimeIsInMinutes()) {
        // One argument fills both places, because QString::arg replaces each occurrence of the
        // lowest marker.
        playerinformation::setText(m_views.infoTimeTextField, QStringLiteral(" %1 / %1").arg(clockTextForSeconds(D)));
        playerinformation::setText(m_views.labelStart, clockTextForSeconds(startTime));
        playerinformation::setText(m_views.labelEnd, QStringLiteral("-") + clockTextForSeconds(D));
    } else {
        playerinformation::setText(m_views.infoTimeTextField, QString::asprintf(" %.2f / %.2f s ", D, D));
        playerinformation::setText(m_views.labelStart, QString::asprintf("%.2f s", startTime));
        playerinformation::setText(m_views.labelEnd, QString::asprintf("-%.2f s", D));
    }
}

void PlayerInformation::setupVideoSliderWithTotalTime(const MediaTime &total, const MediaTime &current)
{
    QSlider *slider = m_views.videoSlider;
    if (!slider)
        return;
    // The range goes before the value, as a QSlider keeps its value within the range it has at
    // that moment. A total that is not numeric gives an empty range from 0 to 0.
    setSliderDoubleRange(slider, 0.0, total.isNumeric() ? total.seconds() : 0.0);
    setSliderDoubleValue(slider, roundedToSingle(current.isNumeric() ? current.seconds() : 0.0));
}
