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
            t("Swipe Right"),
            t("Swipe Up Right"),
            t("Swipe Up"),
            t("Swipe Up Left"),
            t("Swipe Left"),
            t("Swipe Down Left"),
            t("Swipe Down"),
            t("Swipe Down Right"),
            t("Bars Right"),
            t("Bars Up"),
            t("Bars Left"),
            t("Bars Down"),
            t("Rotate In"),
            t("Rotate Out"),
            t("Cross Blur"),
            t("Zoom Blur"),
            t("Circle In"),
            t("Circle Out"),
            t("Star In"),
            t("Star Out"),
            t("Page Curl Right"),
            t("Page Curl Up"),
            t("Page Curl Left"),
            t("Page Curl Down"),
            t("Page Curl Right With Shadow"),
            t("Page Curl Up With Shadow"),
            t("Page Curl Left With Shadow"),
            t("Page Curl Down With Shadow"),
            t("Ripple"),
            t("Flash"),
            t("Copy Machine"),
            t("Mod"),
            t("Cross Pixellate"),
            t("Cross Twirl")};
}

} // namespace TransitionKindTitles
