/*
 * Makes a red-channel curve together with its control in filterWithName, which ignores its
 * argument and hands ownership to the caller.
 */
#include "effects/colour/ToneCurveChannelRed.h"

ToneCurveChannelRed::ToneCurveChannelRed()
    : ToneCurveChannelFilter(QStringLiteral("ToneCurveChannelRed"), QStringLiteral("tonecurvered"),
                             QStringLiteral("tonecurveredout"))
{
}

std::unique_ptr<ToneCurveChannelRed> ToneCurveChannelRed::filterWithName(const QString &)
{
    auto filter = std::make_unique<ToneCurveChannelRed>();
    filter->makeToneCurveView();
    return filter;
}
