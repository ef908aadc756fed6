#pragma once

#include "store/PresetChain.h"

class GLVideoController;

// The presets' window: its idle test, its chain as a parameter set and through its editor,
// the frame its preview shows, and its document window.
class WindowPresetChain final : public PresetChain
{
public:
    explicit WindowPresetChain(GLVideoController &window) : m_window(window) {}

    bool windowIsIdle() const override;
    QVariantMap chainParameterSet() override;
    QImage currentPreviewFrame() const override;
    void applyPresetSet(const QVariantMap &set, const QUrl &presetURL, bool append) override;
    void bringVideoWindowToFront() override;

private:
    GLVideoController &m_window;
};
