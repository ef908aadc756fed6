#pragma once

#include <atomic>
#include <functional>
#include <utility>

// What one document window is doing, as the parts that must hold back ask it: whether the
// window is closing, whether a long task of the window's controller is running (an export,
// a composition's start-up), whether the editing controls take input, whether a project is
// opening, and whether the clip list's composition work is running. One per window; main thread, except where said.
class WindowActivity
{
public:
    // Set first thing when the window closes: completions that arrive afterwards (a pending
    // set-up, the project's bookmark group, the importing queue) do nothing. Read on any
    // thread.
    bool windowIsClosing() const { return m_windowIsClosing.load(); }
    void setWindowIsClosing(bool closing) { m_windowIsClosing.store(closing); }

    bool controllerIsWorking() const { return m_controllerIsWorking; }
    void setControllerIsWorking(bool working) { m_controllerIsWorking = working; }

    // Whether the editing controls take input (the window's controller publishes its changes).
    bool viewControlsEnabled() const { return m_viewControlsEnabled; }
    void setViewControlsEnabled(bool enabled) { m_viewControlsEnabled = enabled; }

    // Whether a project is being opened (read into the window and its clips opened): the
    // window takes no edit meanwhile, since what it holds is not yet the project.
    bool projectIsOpening() const { return m_projectIsOpening; }
    void setProjectIsOpening(bool opening) { m_projectIsOpening = opening; }

    // Whether the clip list's composition work is running, asked each time it matters
    // (nothing runs while none is given).
    void setClipListIsWorking(std::function<bool()> isWorking) { m_clipListIsWorking = std::move(isWorking); }
    bool clipListIsWorking() const { return m_clipListIsWorking && m_clipListIsWorking(); }

    // The window takes an edit or a command that starts work: its controls take input,
    // neither its controller nor its clip list is working, and no project is opening.
    bool isIdle() const
    {
        return m_viewControlsEnabled && !m_controllerIsWorking && !m_projectIsOpening && !clipListIsWorking();
    }

private:
    std::atomic<bool> m_windowIsClosing{false};
    bool m_controllerIsWorking = false;
    bool m_viewControlsEnabled = false;
    bool m_projectIsOpening = false;
    std::function<bool()> m_clipListIsWorking;
};
