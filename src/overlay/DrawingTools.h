#pragma once

#include <QObject>
#include <QPointer>

#include "overlay/DrawingControls.h"

class DrawingEditor;
class MouseEventsView;
class QAbstractButton;
class QWidget;

// The drawing tools' controls as the window shows them: for each tool (path, mask, box to
// track) a record button that switches its mode and an options button that opens its
// options popover, with a help button for the tracking; the options popovers hold each
// tool's settings, a "Draw" button that shows the mode, and the pop-up of the tool's records
// with "Rename…" and "Remove" beside it. Every control is connected to the video view's or
// the drawing editor's action and handed to both (DrawingControls). The controls are children
// of `bar` (the buttons) and of `bar`'s window (the popovers).
class DrawingTools : public QObject
{
    Q_OBJECT

public:
    // `videoSlider` is the position slider the popovers are shown under. The buttons are
    // laid out from `x` in `bar`, vertically centred.
    DrawingTools(QWidget *bar, int x, QWidget *videoSlider, MouseEventsView &view, DrawingEditor &editor,
                 QObject *parent = nullptr);
    ~DrawingTools() override;

    const DrawingControls &controls() const { return m_controls; }
    QAbstractButton *pathOptionsButton() const { return m_pathOptionsButton; }
    QAbstractButton *maskOptionsButton() const { return m_maskOptionsButton; }
    QAbstractButton *trackingOptionsButton() const { return m_trackingOptionsButton; }
    // The width the buttons take in the bar.
    int width() const { return m_width; }

    // The clip pop-up's titles, item 0 first ("None").
    static QStringList clipShapeTitles();

private:
    void buildButtons(QWidget *bar, int x);
    void buildPathOptions(QWidget *window);
    void buildMaskOptions(QWidget *window);
    void buildTrackingOptions(QWidget *window);
    void buildNamePopovers(QWidget *window);

    QPointer<MouseEventsView> m_view;
    QPointer<DrawingEditor> m_editor;
    DrawingControls m_controls;
    QPointer<QAbstractButton> m_pathOptionsButton, m_maskOptionsButton, m_trackingOptionsButton;
    int m_width = 0;
};
