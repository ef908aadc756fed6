/*
 * Makes a blue-channel curve together with its control in filterWithName, which ignores its
 * argument and hands ownership to the caller.
 */
#include "effects/colour/ToneCurveChannelBlue.h"

ToneCurveChannelBlue::ToneCurveChannelBlue()
    : ToneCurveChannelFilter(QStringLiteral("ToneCurveChannelBlue"), QStringLiteral("tonecurveblue"),
                             QStringLiteral("tonecurveblueout"))
{
}

std::unique_ptr<ToneCurveChannelBlue> ToneCurveChannelBlue::filterWithName(const QString &)
{
    auto filter = std::make_unique<ToneCurveChannelBlue>();
    filter->makeToneCurveView();
    return filter;
}
