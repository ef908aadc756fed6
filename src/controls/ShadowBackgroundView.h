#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

// A dark glow framing a scroll view's content area, leaving out its vertical scroller.
class ShadowBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit ShadowBackgroundView(QWidget *parent = nullptr);
    ~ShadowBackgroundView() override;

    QAbstractScrollArea *scrollView() const { return m_scrollView.data(); }
    void setScrollView(QAbstractScrollArea *scrollView) { m_scrollView = scrollView; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QAbstractScrollArea> m_scrollView;
};
