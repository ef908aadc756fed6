#pragma once

#include <QString>

// "HH:mm:ss" of a number of seconds, worked out arithmetically: fractions dropped, hours
// past 23 kept (90000 s is "25:00:00"); negative and non-finite numbers read as 0.
QString clockTextForSeconds(double seconds);

// "HH:mm:ss:SS" of a number of seconds, the ruler's clock: hundredths truncated, hours past
// 23 kept (90000.567 s is "25:00:00:56"); negative and non-finite numbers read as 0.
QString clockTextWithHundredthsForSeconds(double seconds);
