/*
 * Makes a green-channel curve together with its control in filterWithName, which ignores its
 * argument and hands ownership to the caller.
 */
#include "effects/colour/ToneCurveChannelGreen.h"

ToneCurveChannelGreen::ToneCurveChannelGreen()
    : ToneCurveChannelFilter(QStringLiteral("ToneCurveChannelGreen"), QStringLiteral("tonecurvegreen"),
                             QStringLiteral("tonecurvegreenout"))
{
}

std::unique_ptr<ToneCurveChannelGreen> ToneCurveChannelGreen::filterWithName(const QString &)
{
    auto filter = std::make_unique<ToneCurveChannelGreen>();
    filter->makeToneCurveView();
    return filter;
}
