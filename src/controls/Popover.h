#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

// A small dark panel shown next to a rectangle of a view: transient (it closes when the
// user clicks anywhere else, and the click goes on to what it landed on) or semi-transient
// (it stays until closed, for a panel the user works in while using the window). It prefers
// the edge it is asked for and takes the other one when there is no room there, and stays
// inside its anchor's window where it fits (else inside the screen). A transient popover
// opens with its first field focused. Main thread.
class Popover : public QWidget
{
    Q_OBJECT

public:
    enum class Behavior { Transient, SemiTransient };
    // The rectangle's edge the popover stands at: its top (MaxY) or its bottom (MinY).
    enum class Edge { MinY, MaxY };

    explicit Popover(QWidget *parent = nullptr, Behavior behavior = Behavior::Transient);

    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior);

    // `rect` is in `view`'s own coordinates.
    void showRelativeToRect(const QRectF &rect, QWidget *view, Edge preferredEdge);
    bool isShown() const { return isVisible(); }

    // Where it was last shown: the anchor, its view and the edge taken.
    QRectF anchorRect() const { return m_anchorRect; }
    QWidget *anchorView() const { return m_anchorView; }
    Edge shownEdge() const { return m_shownEdge; }

signals:
    void didClose();

protected:
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The first field in the focus chain that Tab reaches takes the focus.
    void focusFirstField();

    Behavior m_behavior;
    QRectF m_anchorRect;
    QPointer<QWidget> m_anchorView;
    Edge m_shownEdge = Edge::MaxY;
    bool m_closing = false;
};
