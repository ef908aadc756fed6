#pragma once

#include <QLabel>

// A one-line label of a fixed width: its whole text when it fits, else the text cut at its
// end with an ellipsis and the whole text as its tooltip. A centred QLabel whose text is
// wider than itself loses both of its ends instead.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The text as the label draws it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
