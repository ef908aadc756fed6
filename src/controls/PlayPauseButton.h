#pragma once

#include "controls/HoveringButton.h"

// The transport buttons: play/pause, fast forward and rewind. The first flag that is set,
// in the order below, chooses the glyph; with no flag set nothing is drawn.
class PlayPauseButton : public HoveringButton
{
    Q_OBJECT

public:
    explicit PlayPauseButton(QWidget *parent = nullptr);
    ~PlayPauseButton() override;

    // Setting a flag does not redisplay; callers call update().
    bool isPause() const { return m_isPause; }
    void setIsPause(bool value) { m_isPause = value; }
    bool isPlay() const { return m_isPlay; }
    void setIsPlay(bool value) { m_isPlay = value; }
    bool isFastForward() const { return m_isFastForward; }
    void setIsFastForward(bool value) { m_isFastForward = value; }
    bool isRewind() const { return m_isRewind; }
    void setIsRewind(bool value) { m_isRewind = value; }

    QList<QPolygonF> glyphShapes() const override;

protected:
    QColor normalColor() const override;
    QColor mouseOverColor() const override;

private:
    bool m_isPause = false;
    bool m_isPlay = false;
    bool m_isFastForward = false;
    bool m_isRewind = false;
};
