#pragma once

#include "platform/image/Filter.h"

// What the classes of this library with a dictionary of their own share: the input image
// and their declared inputs, of which the panel lists and describes all but the image and
// those declared unlisted; the dictionary also names the class and gives its display name.
class StylizeFilter : public Filter
{
    Q_OBJECT
public:
    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;

protected:
    StylizeFilter(const QString &className, const QString &displayName);
    // An input stored and read like the others but neither listed nor described.
    void declareUnlisted(const FilterInput &input);

private:
    QString m_displayName;
    QStringList m_unlisted;
};
