#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Auto-Adjust": the platform's automatic adjustment of the first frame that gets a
// non-empty answer, kept and applied to every later frame for the effect's life.
class AutoAdjustFilter : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    AutoAdjustFilter();
    static void registerFilter();
    Image outputImage() const override;

    QList<std::shared_ptr<Filter>> autoAdjustFilters() const { return m_autoAdjustFilters; }
    void setAutoAdjustFilters(const QList<std::shared_ptr<Filter>> &filters) { m_autoAdjustFilters = filters; }

private:
    // Filled by the first analysis while a frame is asked for (outputImage is const).
    mutable QList<std::shared_ptr<Filter>> m_autoAdjustFilters;
};
