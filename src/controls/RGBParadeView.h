#pragma once

#include "platform/image/Image.h"

#include <QImage>
#include <QWidget>

#include <memory>

class RenderContext;

// Draws the parade scope's picture over the whole view, with guide lines at every tenth
// of the height (dashed at the half). Without a picture it draws only its background.
class RGBParadeView : public QWidget
{
    Q_OBJECT

public:
    explicit RGBParadeView(QWidget *parent = nullptr);
    ~RGBParadeView() override;

    // The picture to draw (null: none). Setting it does not repaint: callers mark the view.
    void setLumaImage(const Image &image);
    Image lumaImage() const { return m_lumaImage; }

    // The guide lines of a view `height` tall: the solid lines' heights (from the bottom) and
    // the dashed one's.
    static QList<double> solidGuideHeights(double height);
    static double dashedGuideHeight(double height) { return height * 5.0 / 10.0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Image m_lumaImage;
    QImage m_rendered; // m_lumaImage as a bitmap, made when first drawn
    bool m_renderedIsCurrent = false;
    std::unique_ptr<RenderContext> m_context;
};
