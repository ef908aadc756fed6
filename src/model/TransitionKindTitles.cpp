#include "model/TransitionKindTitles.h"

#include <QCoreApplication>

namespace TransitionKindTitles {

QStringList titles()
{
    const auto t = [](const char *text) { return QCoreApplication::translate("TransitionKindTitles", text); };
    return {t("Dissolve"),
            t("Dissolve Through Black"),
            t("Dissolve Through White"),
            t("Zoom In"),
            t("Zoom Out"),
            t("Move Right"),
            t("Move Left"),
            // The way the edge of a swipe, the bars and the roll of a page curl move; the
            // table's angles for these kinds are not in the order of the angles.
            t("Swipe Right"),
            t("Swipe Left"),
            t("Swipe Down"),
            t("Swipe Up"),
            t("Swipe Down Right"),
            t("Swipe Up Right"),
            t("Swipe Down Left"),
            t("Swipe Up Left"),
            t("Bars Up"),
            t("Bars Down"),
            t("Bars Right"),
            t("Bars Left"),
            t("Rotate In"),
            t("Rotate Out"),
            t("Cross Blur"),
            t("Zoom Blur"),
            t("Circle In"),
            t("Circle Out"),
            t("Star In"),
            t("Star Out"),
            t("Page Curl Up Left"),
            t("Page Curl Down Left"),
            t("Page Curl Up Right"),
            t("Page Curl Down Right"),
            t("Page Curl Up Left With Shadow"),
            t("Page Curl Up Right With Shadow"),
            t("Page Curl Left With Shadow"),
            t("Page Curl Right With Shadow"),
            t("Ripple"),
            t("Flash"),
            t("Copy Machine"),
            t("Mod"),
            t("Cross Pixellate"),
            t("Cross Twirl")};
}

} // namespace TransitionKindTitles
